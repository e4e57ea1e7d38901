#include "tests/support/saver_poses.h"

#include <cstdint>
#include <memory>

#include "platform/model/frame_layout.h"
#include "saver/quelmora.h"

namespace quelmora::testing {
namespace {

// The index in Image1 from which the poses copy the built-in picture; a pose must not give this
// slot another picture.
constexpr int kBuiltinSlot = 5;

// Takes pixels and sets twips: at 15 twips a pixel, a width of 7 becomes 105. Callers set the
// picture first, because an image with stretch off takes its picture's size and would lose the one
// given here.
void Place(Image& image, double tpp, int x, int y, int width, int height) {
  image.SetTop(y * tpp);
  image.SetLeft(x * tpp);
  image.SetWidth(width * tpp);
  image.SetHeight(height * tpp);
  image.SetVisible(true);
}

// The centre slot stretched to `width` x `height` pixels, centred.
void Centre(Form& saver, double tpp, int screen_width, int screen_height, int width, int height) {
  Image& centre = saver.image("Image1", 0);
  centre.SetPicture(saver.image("Image1", kBuiltinSlot).GetPicture());
  // Integer division puts an odd remainder on the right and bottom: a width of 7 on a 1024-pixel
  // screen starts at 1017 / 2 = 508.
  Place(centre, tpp, (screen_width - width) / 2, (screen_height - height) / 2, width, height);
}

// A picture larger than the built-in one, each pixel its own colour, some
// of them translucent, stretched to `width` x `height` in the centre slot.
void Large(Form& saver, double tpp, int screen_width, int screen_height, int width, int height) {
  auto data = std::make_shared<PictureData>();
  data->width = 230;
  data->height = 190;
  data->argb.resize(static_cast<std::size_t>(data->width) * static_cast<std::size_t>(data->height));
  for (int y = 0; y < data->height; ++y) {
    for (int x = 0; x < data->width; ++x) {
      const std::uint32_t alpha = (x + y) % 7 == 0 ? 0x80u : 0xFFu;
      const std::uint32_t rgb = (static_cast<std::uint32_t>(x) * 7u) << 16 |
                                (static_cast<std::uint32_t>(y) * 5u & 0xFFu) << 8 |
                                (static_cast<std::uint32_t>(x ^ y) & 0xFFu);
      data->argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(data->width) +
                 static_cast<std::size_t>(x)] = alpha << 24 | (rgb & 0xFFFFFFu);
    }
  }
  Image& centre = saver.image("Image1", 0);
  centre.SetPicture(Picture(Picture::Source::kFile, "large", std::move(data)));
  Place(centre, tpp, (screen_width - width) / 2, (screen_height - height) / 2, width, height);
}

// The built-in picture zoomed to 200 x 150 in the centre, with slot 1 at its
// natural size across the centre's top-left corner; then (`top_left` false,
// the centre left as it is) slot 1 moved across its bottom-right corner,
// which leaves parts of the zoomed picture to redraw.
void Overlapped(Form& saver, double tpp, int screen_width, int screen_height, bool top_left) {
  Image& over = saver.image("Image1", 1);
  if (top_left) {
    Centre(saver, tpp, screen_width, screen_height, 200, 150);
    over.SetPicture(saver.image("Image1", kBuiltinSlot).GetPicture());
  }
  const int left = (screen_width - 200) / 2, top = (screen_height - 150) / 2;
  over.SetLeft((top_left ? left - 12 : left + 200 - 20) * tpp);
  over.SetTop((top_left ? top - 9 : top + 150 - 23) * tpp);
  over.SetVisible(true);
}

// Sets the satellites on a 3 x 3 grid without its middle. Their top left corners lie at 6, 8 and
// 10 sixteenths of the screen, so at 384, 512 and 640 on a width of 1024.
void Satellites(Form& saver, double tpp, int screen_width, int screen_height) {
  Centre(saver, tpp, screen_width, screen_height, 40, 40);
  const Picture& builtin = saver.image("Image1", kBuiltinSlot).GetPicture();
  int slot = 1;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (row == 1 && column == 1) continue;
      // Steps over the slot that holds the built-in picture, so the satellites use 1 to 4 and 6 to
      // 9.
      if (slot == kBuiltinSlot) ++slot;
      Image& satellite = saver.image("Image1", slot++);
      satellite.SetPicture(builtin);
      Place(satellite, tpp, screen_width * (6 + 2 * column) / 16,
            screen_height * (6 + 2 * row) / 16, 32, 32);
    }
  }
}

void Scatter(Form& saver, double tpp, int screen_width, int screen_height) {
  Centre(saver, tpp, screen_width, screen_height, 51, 37);
  // Fixed places, some overlapping and some across the screen's edge.
  std::uint32_t state = 12345;
  for (int slot = 0; slot < 10; ++slot) {
    // A linear congruential generator in unsigned arithmetic, which wraps the same way on every
    // platform, so the places are the same in each run. The low 8 bits are dropped because they
    // repeat after short cycles.
    state = state * 1103515245u + 12345u;
    const int x = static_cast<int>((state >> 8) % static_cast<std::uint32_t>(screen_width));
    state = state * 1103515245u + 12345u;
    const int y = static_cast<int>((state >> 8) % static_cast<std::uint32_t>(screen_height));
    // Slot 0 is moved away from the centre as well, but keeps the 51 x 37 size Centre gave it. The
    // other slots keep the picture and size they already have.
    Image& image = saver.image("Image1", slot);
    image.SetTop(y * tpp);
    image.SetLeft(x * tpp);
    image.SetVisible(true);
  }
  // Ties slot 3 to slot 2, 10 pixels right and 7 down, so that the overlap does not depend on the
  // screen's size.
  saver.image("Image1", 3).SetLeft(saver.image("Image1", 2).Left() + 10 * tpp);
  saver.image("Image1", 3).SetTop(saver.image("Image1", 2).Top() + 7 * tpp);
  // Leaves at most nine pixel columns of slot 4 on the screen, so it is clipped at the right edge.
  saver.image("Image1", 4).SetLeft((screen_width - 9) * tpp);
}

}  // namespace

const std::vector<SaverPose>& SaverPoses() {
  static const std::vector<SaverPose> poses = {
      {"centre 7x5", [](Form& f, double t, int w, int h) { Centre(f, t, w, h, 7, 5); }},
      {"centre 40x40", [](Form& f, double t, int w, int h) { Centre(f, t, w, h, 40, 40); }},
      {"centre 200x150", [](Form& f, double t, int w, int h) { Centre(f, t, w, h, 200, 150); }},
      // Narrowed and heightened at once, to more pixels than it has.
      {"centre 20x120", [](Form& f, double t, int w, int h) { Centre(f, t, w, h, 20, 120); }},
      // Fewer pixels than a larger picture has, in more than one band of rows.
      {"large shrunk to 170x150",
       [](Form& f, double t, int w, int h) { Large(f, t, w, h, 170, 150); }},
      {"large grown to 300x230",
       [](Form& f, double t, int w, int h) { Large(f, t, w, h, 300, 230); }},
      {"centre 200x150 under a picture at its top left",
       [](Form& f, double t, int w, int h) { Overlapped(f, t, w, h, true); }},
      {"the picture moved to its bottom right",
       [](Form& f, double t, int w, int h) { Overlapped(f, t, w, h, false); }},
      {"satellites", &Satellites},
      {"scatter", &Scatter},
  };
  return poses;
}

Form& ShowStillSaver(Runtime& runtime, StillForm& handlers) {
  Form* saver = nullptr;
  runtime.RunMain([&] {
    saver = &runtime.Load(QuelmoraDesign(), handlers);
    // An interval of 0 stops the timer; doing so inside Main, before any tick can come, keeps the
    // form as the design made it.
    saver->timer("Timer1").SetInterval(0);
    saver->Show();
  });
  return *saver;
}

FrameComparison CompareWithReference(const Form& saver, double twips_per_pixel, int width,
                                     int height,
                                     const std::function<std::uint32_t(int, int)>& shown) {
  FrameLayout layout(saver, twips_per_pixel);
  const FrameImage reference = RenderFrame(layout, width, height);
  FrameComparison comparison;
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      const std::uint32_t pixel = shown(x, y) & 0xFFFFFFu;
      if ((pixel | 0xFF000000u) != reference.at(x, y)) ++comparison.differing;
      if (pixel != 0) ++comparison.lit;
    }
  }
  return comparison;
}

}  // namespace quelmora::testing
