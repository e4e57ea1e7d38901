#pragma once

#include <xcb/xcb.h>

#include <string>

// Input sent to a window as the X server would deliver it, from a
// connection of the test's own.
namespace quelmora::x11::testing {

class Input {
 public:
  explicit Input(const std::string& display);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // A click of button `button` (1 the first) at (x, y) of `window`.
  void Click(xcb_window_t window, int x, int y, int button = 1);
  // A press of the key that gives `keysym`.
  void PressKey(xcb_window_t window, unsigned keysym);
  // The window manager's request to close `window`.
  void Close(xcb_window_t window);
  xcb_connection_t* connection() const { return connection_; }

 private:
  void Send(xcb_window_t window, std::uint32_t mask, const void* event);
  xcb_connection_t* connection_;
};

}  // namespace quelmora::x11::testing
