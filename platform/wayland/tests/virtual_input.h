#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct org_kde_kwin_fake_input;
struct wl_proxy;
struct xkb_keymap;

// A pointer and a keyboard of the test's own in a compositor's seat, as a
// user's devices are: through the wlr virtual pointer and the virtual
// keyboard protocols (sway and other wlroots compositors), or KDE's fake
// input (KWin, which offers it to any client when its permission checks
// are off). They join the seat when made, so that they are there before
// the program under test starts, as a user's devices are.
namespace quelmora::wayland::testing {

class VirtualInput {
 public:
  // Connects to `display` ("" for $WAYLAND_DISPLAY); null with `error` set
  // when it cannot, or the compositor offers neither protocol.
  static std::unique_ptr<VirtualInput> Connect(const std::string& display, std::string& error);
  ~VirtualInput();
  VirtualInput(const VirtualInput&) = delete;
  VirtualInput& operator=(const VirtualInput&) = delete;

  // Moves the pointer by (dx, dy) surface units (fractions too).
  void Move(double dx, double dy);
  // Puts the pointer at (x, y) of a desktop `width` x `height` units.
  void MoveTo(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  // Presses and releases `button` (an evdev code: BTN_LEFT, BTN_RIGHT...).
  void Click(std::uint32_t button);
  // Turns the wheel one notch down (vertical scroll).
  void Scroll();
  // Presses and releases the key whose first level is `keysym`; false when
  // the keymap has no such key.
  bool Key(std::uint32_t keysym);
  // Returns once the compositor has handled everything sent.
  bool Sync();

 private:
  VirtualInput(wl_display* display);
  std::uint32_t Now();

  wl_display* display_;
  wl_seat* seat_ = nullptr;
  zwlr_virtual_pointer_manager_v1* pointer_manager_ = nullptr;
  zwlr_virtual_pointer_v1* pointer_ = nullptr;
  wl_proxy* keyboard_manager_ = nullptr;
  wl_proxy* keyboard_ = nullptr;
  org_kde_kwin_fake_input* fake_input_ = nullptr;  // instead of the two above
  xkb_keymap* keymap_ = nullptr;
  std::uint32_t time_ = 1;
};

}  // namespace quelmora::wayland::testing
