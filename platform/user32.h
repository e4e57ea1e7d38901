#pragma once

#include <cstdint>
#include <string_view>

namespace quelmora {

// The Windows point record: screen pixels.
struct POINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

using HWND = std::intptr_t;  // 0 means no window

inline constexpr HWND HWND_TOPMOST = -1;
inline constexpr unsigned SWP_NOSIZE = 0x01;
inline constexpr unsigned SWP_NOMOVE = 0x02;
inline constexpr unsigned SWP_NOACTIVATE = 0x10;
inline constexpr unsigned SWP_SHOWWINDOW = 0x40;

// The four window-system calls the program makes, with the meaning it relies on.
class User32 {
 public:
  virtual ~User32() = default;
  // A top-level window whose text is exactly `title` (any class), or 0. Sees
  // the windows of every program of the session, hidden ones included.
  virtual HWND FindWindowA(std::string_view title) = 0;
  // Fills `point` with the caret position; two calls with no user input in
  // between report the same position.
  virtual bool GetCaretPos(POINT& point) = 0;
  // Fills `point` with the mouse pointer's position in screen pixels.
  virtual bool GetCursorPos(POINT& point) = 0;
  // With HWND_TOPMOST and SWP_NOSIZE|SWP_NOMOVE|SWP_NOACTIVATE|SWP_SHOWWINDOW:
  // shows `window` above every window that is not topmost, without moving,
  // resizing or activating it.
  virtual bool SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy,
                            unsigned flags) = 0;
};

}  // namespace quelmora
