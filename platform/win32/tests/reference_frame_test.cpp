// What quelmora.scr's saver window shows, drawn anew through PrintWindow and
// as shown after the changes from the pose before, is the core's reference
// frame pixel for pixel at each fixed state.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/delivery.h"
#include "platform/model/frame_layout.h"
#include "platform/runtime_on.h"
#include "platform/win32/win32_backend.h"
#include "tests/support/saver_poses.h"

namespace quelmora::win32 {
namespace {

// The client area of `window` in a DIB of its size: drawn anew for it
// (PrintWindow), or as the window shows it, which the changes since the last
// pose were drawn into.
enum class Read { kPrinted, kShown };
FrameImage ReadClient(HWND window, Read read) {
  RECT client{};
  GetClientRect(window, &client);
  FrameImage image{client.right, client.bottom, {}};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) {
    DeleteDC(dc);
    return {};
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  if (read == Read::kPrinted) {
    PrintWindow(window, dc, PW_CLIENTONLY);
  } else {
    HDC shown = GetDC(window);
    BitBlt(dc, 0, 0, image.width, image.height, shown, 0, 0, SRCCOPY);
    ReleaseDC(window, shown);
  }
  GdiFlush();
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  image.pixels.assign(pixels, pixels + static_cast<std::size_t>(image.width) *
                                           static_cast<std::size_t>(image.height));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return image;
}

TEST(Win32ReferenceFrame, TheSaverScreenShowsTheCoresFrameExactly) {
  RuntimeOn<Win32Backend> win32(
      Win32Backend::Options{.command_line = "",
                            .settings_root = "Software\\quelmora reference frame",
                            .quiet_errors = true});
  testing::StillForm still;
  Form& saver = testing::ShowStillSaver(win32.runtime, still);
  const HWND window = reinterpret_cast<HWND>(win32.backend.NativeWindowOf(saver));
  ASSERT_NE(window, nullptr);
  const double tpp = win32.backend.TwipsPerPixel();
  RECT client{};
  GetClientRect(window, &client);
  for (const testing::SaverPose& pose : testing::SaverPoses()) {
    SCOPED_TRACE(pose.name);
    pose.apply(saver, tpp, client.right, client.bottom);
    win32.backend.DeliverMessages(0);
    for (const Read read : {Read::kPrinted, Read::kShown}) {
      SCOPED_TRACE(read == Read::kPrinted ? "printed" : "shown");
      const FrameImage drawn = ReadClient(window, read);
      ASSERT_EQ(drawn.width, client.right);
      ASSERT_EQ(drawn.height, client.bottom);
      const testing::FrameComparison frame = testing::CompareWithReference(
          saver, tpp, client.right, client.bottom, [&](int x, int y) { return drawn.at(x, y); });
      EXPECT_EQ(frame.differing, 0);
      EXPECT_GT(frame.lit, 0) << "the pose shows pictures";
    }
  }
}

}  // namespace
}  // namespace quelmora::win32
