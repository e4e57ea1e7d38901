#pragma once

#include <cstdint>
#include <string_view>

namespace quelmora {

// The Windows POINT record: screen pixels.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Point&) const = default;
};

// A window handle (the Windows HWND) as the runtime hands it out: a token
// that names one of the program's windows to the runtime, 0 for no window.
// Only the runtime gives it meaning; it is never a pointer.
using WindowHandle = std::intptr_t;
// The first window token a program hands out; the next ones count up from it.
inline constexpr WindowHandle kFirstWindowHandle = 0x10010;

// The flags of SetWindowPos that the program passes, with the Windows values
// (HWND_TOPMOST, SWP_NOSIZE, SWP_NOMOVE, SWP_NOACTIVATE, SWP_SHOWWINDOW).
inline constexpr WindowHandle kInsertTopmost = -1;
inline constexpr unsigned kPosNoSize = 0x01;
inline constexpr unsigned kPosNoMove = 0x02;
inline constexpr unsigned kPosNoActivate = 0x10;
inline constexpr unsigned kPosShowWindow = 0x40;

// The four window-system calls the program makes, with the meaning it relies on.
class User32 {
 public:
  virtual ~User32() = default;
  // A top-level window whose text is exactly `title` (any class), or 0. Sees
  // the windows of every program of the session, hidden ones included.
  virtual WindowHandle FindWindowA(std::string_view title) = 0;
  // Fills `point` with the caret position; two calls with no user input in
  // between report the same position.
  virtual bool GetCaretPos(Point& point) = 0;
  // Fills `point` with the mouse pointer's position in screen pixels.
  virtual bool GetCursorPos(Point& point) = 0;
  // With kInsertTopmost and kPosNoSize|kPosNoMove|kPosNoActivate|kPosShowWindow:
  // shows `window` above every window that is not topmost, without moving,
  // resizing or activating it.
  virtual bool SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx,
                            int cy, unsigned flags) = 0;
};

}  // namespace quelmora
