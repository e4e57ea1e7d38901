#pragma once

#include <cstdint>
#include <optional>

#include "platform/user32.h"

struct wl_callback;
struct wl_display;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace quelmora::wayland {

// What a surface of this program hears of the seat: the view that made it,
// set as the surface's user data.
class SurfaceInput {
 public:
  // The pointer came over `surface`, with `serial` to set its picture by.
  virtual void PointerEntered(wl_surface* surface, std::uint32_t serial) = 0;
  // A mouse button (any) was released over `surface` at `local`, in device
  // pixels of the surface.
  virtual void PointerReleased(wl_surface* surface, Point local) = 0;
  // The keyboard went from `surface` to none of this view's surfaces: to
  // another program's window (a move between the view's own surfaces is no
  // loss).
  virtual void KeyboardLost(wl_surface* surface) = 0;
  // A key was pressed while `surface` had the keyboard: its Windows
  // virtual-key code and Shift, Ctrl and Alt bits (1, 2, 4).
  virtual void KeyPressed(std::int16_t key_code, std::int16_t shift) = 0;
  // Device pixels per surface unit of `surface` (fractional too).
  virtual double ScaleOf(wl_surface* surface) const = 0;
  // Where `surface`'s top left lies on the desktop, in device pixels, as
  // far as this program places it.
  virtual Point OriginOf(wl_surface* surface) const = 0;

 protected:
  ~SurfaceInput() = default;
};

// The compositor's first seat: its pointer and keyboard, the keymap through
// xkbcommon, and the pointer's position as the runtime reads it.
//
// Wayland tells a client where the pointer is on its own surfaces only, and
// tells it so also when a surface comes under a pointer that stays still.
// So the position is where the pointer was last seen on a surface only
// until it is first read; from then on it changes by the motions seen and
// by nothing else, kept in the protocol's 1/256 units of a surface unit
// times the surface's scale. Entering a surface moves nothing, so a stale
// position never reads as a move, and a move of one device pixel reads as
// one at any scale.
class Seat {
 public:
  Seat(wl_display* display, wl_seat* seat);
  ~Seat();
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  // The pointer's position in device pixels; changes with every motion to
  // a new place, and only then.
  Point Position() {
    read_ = true;
    return reported_;
  }
  // `surface` is going: no event is told to it from now on.
  void Forget(wl_surface* surface);
  wl_seat* seat() const { return seat_; }
  wl_pointer* pointer() const { return pointer_; }
  // The surface the pointer is over; null when none of this program's.
  wl_surface* pointer_surface() const { return pointer_surface_; }

 private:
  void Capabilities(std::uint32_t capabilities);
  void Moved(std::int32_t x, std::int32_t y);
  void Keymap(std::uint32_t format, int fd, std::uint32_t size);
  void Key(std::uint32_t key, std::uint32_t state);
  // A leave took the keyboard from one of this program's surfaces: once the
  // compositor has answered what it was sent since, the view is told
  // (SurfaceInput::KeyboardLost) unless the keyboard came back to one of its
  // surfaces, or went with the seat's keyboard or the connection (a
  // compositor that is ending takes it from its clients first).
  void LeftKeyboard(wl_surface* surface);
  void TellKeyboardLoss();
  static SurfaceInput* InputOf(wl_surface* surface);

  wl_display* display_;
  wl_seat* seat_;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  wl_surface* pointer_surface_ = nullptr;
  wl_surface* keyboard_surface_ = nullptr;
  // The surface a leave took the keyboard from, and the round trip after
  // which its view is told, until then.
  wl_surface* keyboard_left_ = nullptr;
  wl_callback* loss_check_ = nullptr;
  // The last place the pointer was seen on `pointer_surface_`, in 1/256 surface units.
  std::int32_t local_x_ = 0;
  std::int32_t local_y_ = 0;
  // The sum of the motions, in 1/256 device pixels, and what it reads as.
  std::int64_t total_x_ = 0;
  std::int64_t total_y_ = 0;
  Point reported_;
  bool read_ = false;  // whether Position has been asked
};

}  // namespace quelmora::wayland
