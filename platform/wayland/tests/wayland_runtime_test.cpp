// The Wayland runtime on a headless sway of the test's own: what the
// compositor shows, and the pointer's position as the exit watch reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "platform/model/frame_layout.h"
#include "platform/wayland/tests/on_sway.h"
#include "platform/wayland/tests/sway.h"
#include "platform/wayland/tests/virtual_input.h"
#include "tests/support/saver_poses.h"

namespace quelmora::wayland::testing {
namespace {

// Reads `output` until `done` holds for what it shows, or a limit far above
// any compositor's frame time passes; the last capture.
template <typename Done>
std::optional<Capture> ReadUntil(const Sway& sway, const std::string& output, Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::optional<Capture> capture;
  while (std::chrono::steady_clock::now() < limit) {
    capture = sway.Read(output);
    if (capture && done(*capture)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return capture;
}

// Where a capture first differs from a frame, for the failure's message.
std::string FirstDifference(const Capture& capture, const FrameImage& frame) {
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (capture.at(x, y) != frame.at(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): shown %08x, frame %08x", x, y,
                      capture.at(x, y), frame.at(x, y));
        return text;
      }
    }
  }
  return "none";
}

struct Density {
  const char* name;
  int scale;
};

class WaylandReferenceFrame : public ::testing::TestWithParam<Density> {};

// What the compositor shows is the core's reference frame, pixel for pixel,
// at each fixed state of the saver screen: at scale 2 too, where each image
// lies at device pixels that surface units cannot name.
TEST_P(WaylandReferenceFrame, TheSaverScreenShowsTheCoresFrameExactly) {
  const int scale = GetParam().scale;
  Sway sway({{.width = 640, .height = 480, .scale = static_cast<double>(scale)}});
  ASSERT_TRUE(sway.started());
  OnSway on(sway);
  ASSERT_TRUE(on.connected()) << on.error();
  ASSERT_EQ(on.backend().ScreenWidthPixels(), 640);
  ASSERT_EQ(on.backend().ScreenHeightPixels(), 480);
  quelmora::testing::StillForm still;
  Form& saver = quelmora::testing::ShowStillSaver(on.runtime(), still);
  on.Settle();
  const double tpp = on.backend().TwipsPerPixel();
  EXPECT_DOUBLE_EQ(tpp, 15.0 / scale);
  for (const quelmora::testing::SaverPose& pose : quelmora::testing::SaverPoses()) {
    SCOPED_TRACE(pose.name);
    pose.apply(saver, tpp, 640, 480);
    on.Settle();
    const auto compare = [&](const Capture& capture) {
      return quelmora::testing::CompareWithReference(
          saver, tpp, 640, 480, [&](int x, int y) { return capture.at(x, y); });
    };
    const std::optional<Capture> shown = ReadUntil(sway, "HEADLESS-1", [&](const Capture& c) {
      return c.width == 640 && c.height == 480 && compare(c).differing == 0;
    });
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 640);
    ASSERT_EQ(shown->height, 480);
    FrameLayout layout(saver, tpp);
    const quelmora::testing::FrameComparison frame = compare(*shown);
    EXPECT_EQ(frame.differing, 0) << FirstDifference(*shown, RenderFrame(layout, 640, 480));
    EXPECT_GT(frame.lit, 0) << "the pose shows pictures";
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandReferenceFrame,
                         ::testing::Values(Density{"scale1", 1}, Density{"scale2", 2}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The smallest rectangle holding every pixel that is not black.
PixelRect LitBox(int width, int height, const std::function<std::uint32_t(int, int)>& at) {
  int left = width, top = height, right = 0, bottom = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((at(x, y) & 0xFFFFFFu) == 0) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  return right > left ? PixelRect{left, top, right - left, bottom - top} : PixelRect{};
}

// At a fractional scale (150 %: the output says 2, its logical size says
// 1.5) the saver works in device pixels at the density that scale stands
// for, and the compositor shows each picture where the core puts it, to the
// pixel its rounding allows.
TEST(WaylandFractionalScale, TheFrameIsWhereTheCoreSaysToAPixel) {
  Sway sway({{.width = 960, .height = 720, .scale = 1.5}});
  ASSERT_TRUE(sway.started());
  OnSway on(sway);
  ASSERT_TRUE(on.connected()) << on.error();
  EXPECT_EQ(on.backend().ScreenWidthPixels(), 960);
  EXPECT_DOUBLE_EQ(on.backend().TwipsPerPixel(), 10.0);
  quelmora::testing::StillForm still;
  Form& saver = quelmora::testing::ShowStillSaver(on.runtime(), still);
  on.Settle();
  for (const quelmora::testing::SaverPose& pose : quelmora::testing::SaverPoses()) {
    SCOPED_TRACE(pose.name);
    pose.apply(saver, 10.0, 960, 720);
    on.Settle();
    FrameLayout layout(saver, 10.0);
    const FrameImage reference = RenderFrame(layout, 960, 720);
    const PixelRect expected = LitBox(960, 720, [&](int x, int y) { return reference.at(x, y); });
    auto near = [&](const Capture& c) {
      if (c.width != 960 || c.height != 720) return false;
      const PixelRect shown = LitBox(960, 720, [&](int x, int y) { return c.at(x, y); });
      return std::abs(shown.x - expected.x) <= 1 && std::abs(shown.y - expected.y) <= 1 &&
             std::abs(shown.right() - expected.right()) <= 1 &&
             std::abs(shown.bottom() - expected.bottom()) <= 1;
    };
    const std::optional<Capture> shown = ReadUntil(sway, "HEADLESS-1", near);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(near(*shown)) << "the core's pictures lie in " << expected.x << "," << expected.y
                              << " " << expected.width << "x" << expected.height;
  }
}

// A sway at scale 2 with the test's pointer resting at (100, 50) of its
// 320 x 240 surface units before the saver starts.
class WaylandPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sway_.started());
    std::string error;
    input_ = VirtualInput::Connect(sway_.socket(), error);
    ASSERT_NE(input_, nullptr) << error;
    input_->MoveTo(100, 50, 320, 240);
    ASSERT_TRUE(input_->Sync());
    on_ = std::make_unique<OnSway>(sway_);
    ASSERT_TRUE(on_->connected()) << on_->error();
    quelmora::testing::ShowStillSaver(on_->runtime(), still_);
  }

  Sway sway_{{{.width = 640, .height = 480, .scale = 2}}};
  quelmora::testing::StillForm still_;  // outlives the runtime that calls it
  std::unique_ptr<VirtualInput> input_;
  std::unique_ptr<OnSway> on_;
};

// The compositor says where the pointer is when the saver's surface comes
// under it: that is no move, however late it comes. A move of half a surface
// unit, one device pixel at scale 2, is one.
TEST_F(WaylandPointer, ComingUnderTheStillPointerIsNoMoveAndOneDevicePixelIs) {
  // Read before the surface is mapped, as a first tick on a slow machine does.
  const Point before = on_->backend().CursorPosition();
  on_->Settle();
  EXPECT_EQ(on_->backend().CursorPosition(), before);
  input_->Move(0.5, 0);
  ASSERT_TRUE(input_->Sync());
  on_->Settle();
  EXPECT_EQ(on_->backend().CursorPosition(), (Point{before.x + 1, before.y}));
}

// Where the pointer rests before anything reads it is where it is: the
// saver's output at its scale, from the first output's corner.
TEST_F(WaylandPointer, ThePositionFirstReadIsWhereThePointerRests) {
  on_->Settle();
  EXPECT_EQ(on_->backend().CursorPosition(), (Point{200, 100}));
}

// An output plugged in while the saver shows gets a black cover at once,
// and the saver's own output stays as it was.
TEST(WaylandOutputs, AnOutputThatComesIsCovered) {
  Sway sway({{.width = 640, .height = 480}}, "output * bg #ff0000 solid_color\n");
  ASSERT_TRUE(sway.started());
  OnSway on(sway);
  ASSERT_TRUE(on.connected()) << on.error();
  quelmora::testing::StillForm still;
  quelmora::testing::ShowStillSaver(on.runtime(), still);
  on.Settle();
  ASSERT_TRUE(sway.Message("create_output"));
  auto all_black = [](const Capture& c) {
    for (const std::uint32_t pixel : c.pixels) {
      if ((pixel & 0xFFFFFFu) != 0) return false;
    }
    return !c.pixels.empty();
  };
  std::optional<Capture> second;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    on.Settle();
    second = sway.Read("HEADLESS-2");
    if (second && all_black(*second)) break;
  }
  ASSERT_TRUE(second) << "the new output could not be read";
  EXPECT_TRUE(all_black(*second)) << "the new output is covered: " << std::hex << second->pixels[0]
                                  << " at its corner";
  const std::optional<Capture> first = ReadUntil(sway, "HEADLESS-1", all_black);
  ASSERT_TRUE(first);
  EXPECT_TRUE(all_black(*first)) << "the saver's output is still covered";
}

}  // namespace
}  // namespace quelmora::wayland::testing
