// The floor of the desktop benchmark: the saver's frames drawn by plain
// Xlib and XRender, and nothing else. It replays a simulated journal of the
// saver (quelmora-sim on the same screen): at each tick's time it erases
// where pictures were and composites them where they are now, only what
// changed, with a 32 x 32 picture that has an alpha channel like the
// built-in one. Ends on SIGTERM or when the journal does.
//
// usage: quelmora-floor JOURNAL TWIPS_PER_PIXEL
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

struct Slot {
  double left = 0, top = 0, width = 480, height = 480;
  bool visible = true;
};

struct Set {
  int slot;
  std::string member;
  std::string value;
};

struct Tick {
  long ms;
  std::vector<Set> sets;
};

std::vector<Tick> ReadJournal(const char* path) {
  std::vector<Tick> ticks(1);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long ms = 0;
    std::string object, member, value;
    fields >> ms >> object >> member;
    std::getline(fields >> std::ws, value);
    if (member == "Timer") {
      ticks.push_back({ms, {}});
      continue;
    }
    const std::string prefix = "quelmora.Image1(";
    if (object.rfind(prefix, 0) != 0) continue;
    const int slot = std::stoi(object.substr(prefix.size()));
    if (member == "Left" || member == "Top" || member == "Width" || member == "Height" ||
        member == "Visible") {
      ticks.back().sets.push_back({slot, member, value});
    }
  }
  return ticks;
}

XRectangle PixelsOf(const Slot& slot, double twips_per_pixel, bool natural) {
  const auto px = [&](double twips) {
    return static_cast<int>(std::lround(twips / twips_per_pixel));
  };
  XRectangle rect;
  rect.x = static_cast<short>(px(slot.left));
  rect.y = static_cast<short>(px(slot.top));
  rect.width = static_cast<unsigned short>(natural ? 32 : std::max(px(slot.width), 0));
  rect.height = static_cast<unsigned short>(natural ? 32 : std::max(px(slot.height), 0));
  return rect;
}

bool Intersects(const XRectangle& a, const XRectangle& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quelmora-floor JOURNAL TWIPS_PER_PIXEL\n");
    return 2;
  }
  std::signal(SIGTERM, [](int) { stop = 1; });
  const std::vector<Tick> ticks = ReadJournal(argv[1]);
  const double twips_per_pixel = std::stod(argv[2]);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display, window, "quelmora-floor");
  XMapRaised(display, window);

  // The picture: 32 x 32, an opaque disc with a transparent surround.
  XRenderPictFormat* argb = XRenderFindStandardFormat(display, PictStandardARGB32);
  const Pixmap pixmap = XCreatePixmap(display, window, 32, 32, 32);
  std::vector<std::uint32_t> pixels(32 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
      pixels[static_cast<std::size_t>(y * 32 + x)] = inside ? 0xFF20A0E0u : 0;
    }
  }
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), 32, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), 32, 32, 32, 0);
  const GC pixmap_gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, pixmap_gc, image, 0, 0, 0, 0, 32, 32);
  image->data = nullptr;
  XDestroyImage(image);
  const Picture source = XRenderCreatePicture(display, pixmap, argb, 0, nullptr);
  XRenderPictFormat* window_format =
      XRenderFindVisualFormat(display, DefaultVisual(display, screen));
  const Picture target = XRenderCreatePicture(display, window, window_format, 0, nullptr);
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));

  std::array<Slot, 10> slots;
  std::array<XRectangle, 10> drawn{};
  std::array<bool, 10> shown{};
  const auto start = std::chrono::steady_clock::now();
  for (const Tick& tick : ticks) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(tick.ms));
    if (stop) break;
    std::array<bool, 10> changed{};
    for (const Set& set : tick.sets) {
      Slot& slot = slots[static_cast<std::size_t>(set.slot)];
      if (set.member == "Visible") slot.visible = set.value == "True";
      if (set.member == "Left") slot.left = std::stod(set.value);
      if (set.member == "Top") slot.top = std::stod(set.value);
      if (set.member == "Width") slot.width = std::stod(set.value);
      if (set.member == "Height") slot.height = std::stod(set.value);
      changed[static_cast<std::size_t>(set.slot)] = true;
    }
    std::vector<XRectangle> damage;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (!changed[i]) continue;
      const XRectangle now = PixelsOf(slots[i], twips_per_pixel, i != 0);
      if (shown[i] && slots[i].visible && now.x == drawn[i].x && now.y == drawn[i].y &&
          now.width == drawn[i].width && now.height == drawn[i].height) {
        continue;
      }
      if (shown[i]) {
        XFillRectangle(display, window, gc, drawn[i].x, drawn[i].y, drawn[i].width,
                       drawn[i].height);
        damage.push_back(drawn[i]);
      }
      shown[i] = slots[i].visible;
      drawn[i] = now;
      if (shown[i]) damage.push_back(now);
    }
    // Redraw, in creation order, every picture that the damage touches.
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (!shown[i]) continue;
      bool touched = false;
      for (const XRectangle& rect : damage) touched = touched || Intersects(rect, drawn[i]);
      if (!touched) continue;
      const XRectangle& rect = drawn[i];
      if (i == 0) {  // the stretched centre picture
        XTransform scale{{{XDoubleToFixed(32.0 / std::max<int>(rect.width, 1)), 0, 0},
                          {0, XDoubleToFixed(32.0 / std::max<int>(rect.height, 1)), 0},
                          {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(display, source, &scale);
      }
      XRenderComposite(display, PictOpOver, source, None, target, 0, 0, 0, 0, rect.x, rect.y,
                       rect.width, rect.height);
      if (i == 0) {
        XTransform identity{
            {{XDoubleToFixed(1), 0, 0}, {0, XDoubleToFixed(1), 0}, {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(display, source, &identity);
      }
    }
    XFlush(display);
  }
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XCloseDisplay(display);
  return 0;
}
