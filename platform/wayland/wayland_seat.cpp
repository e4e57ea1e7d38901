/*
 * Turns the pointer and keyboard events of one wl_seat into calls on the SurfaceInput stored as a
 * surface's user data, and keeps the pointer position that Position returns. Capabilities makes
 * and drops the two devices; their listeners note which surface each device is on and pass the
 * work to Moved, Keymap and Key. The position is summed in 1/256 pixels and rounded only for
 * reporting, so small motions are not lost. A keyboard leave is not told at once but after a round
 * trip, when it is known where the keyboard went. Forget has to be called before a surface is
 * destroyed, as its pointer may be stored here.
 */
#include "platform/wayland/wayland_seat.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/posix_desktop/keysym_keys.h"

namespace quelmora::wayland {
namespace {

// 1/256 units to whole ones, rounded down: the pixel a point lies in.
int FloorFixed(std::int64_t value) { return static_cast<int>(value >> 8); }

// 1/256 units to the nearest whole one.
int NearestFixed(std::int64_t value) { return static_cast<int>((value + 128) >> 8); }

}  // namespace

// Takes over `seat`, which the destructor destroys; the display stays the caller's and must
// outlive this object. Without an xkb context keymaps are ignored, and keys are still told, with
// keysym 0.
Seat::Seat(wl_display* display, wl_seat* seat)
    : display_(display), seat_(seat), xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  static const wl_seat_listener kEvents = {
      .capabilities =
          [](void* data, wl_seat*, std::uint32_t capabilities) {
            static_cast<Seat*>(data)->Capabilities(capabilities);
          },
      .name = [](void*, wl_seat*, const char*) {},
  };
  wl_seat_add_listener(seat_, &kEvents, this);
}

// The pending callback and the devices hold `this` as listener data, so they must go before the
// object does.
Seat::~Seat() {
  if (loss_check_ != nullptr) wl_callback_destroy(loss_check_);
  if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
  if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
  if (state_ != nullptr) xkb_state_unref(state_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  if (xkb_ != nullptr) xkb_context_unref(xkb_);
  wl_seat_destroy(seat_);
}

// libwayland passes null for a surface the client has already destroyed. The user data must have
// been stored as a SurfaceInput pointer, not as one to the derived view, because the cast from
// void adjusts nothing.
SurfaceInput* Seat::InputOf(wl_surface* surface) {
  return surface != nullptr ? static_cast<SurfaceInput*>(wl_surface_get_user_data(surface))
                            : nullptr;
}

// A round trip under way is left to finish: TellKeyboardLoss then finds null and tells nobody.
void Seat::Forget(wl_surface* surface) {
  if (pointer_surface_ == surface) pointer_surface_ = nullptr;
  if (keyboard_surface_ == surface) keyboard_surface_ = nullptr;
  if (keyboard_left_ == surface) keyboard_left_ = nullptr;
}

void Seat::LeftKeyboard(wl_surface* surface) {
  keyboard_left_ = surface;
  // One round trip serves several leaves: the answer judges the surface stored last.
  if (loss_check_ != nullptr) return;
  static const wl_callback_listener kAnswered = {
      .done = [](void* data, wl_callback*,
                 std::uint32_t) { static_cast<Seat*>(data)->TellKeyboardLoss(); },
  };
  // The compositor answers requests in order, so an enter it sent along with the leave arrives
  // before this answer and has set keyboard_surface_ by then.
  loss_check_ = wl_display_sync(display_);
  wl_callback_add_listener(loss_check_, &kAnswered, this);
}

void Seat::TellKeyboardLoss() {
  // Both members are cleared before the view is called, so a later leave starts a new check.
  wl_callback_destroy(std::exchange(loss_check_, nullptr));
  wl_surface* left = std::exchange(keyboard_left_, nullptr);
  SurfaceInput* input = InputOf(left);
  // Compares views, not surfaces: if the keyboard went from one surface of a view to another of
  // the same view, both lookups give the same input and nothing is told.
  if (input != nullptr && keyboard_ != nullptr && InputOf(keyboard_surface_) != input) {
    input->KeyboardLost(left);
  }
}

// Each event carries the whole set, so it is compared with the devices that exist. Pointer and
// keyboard (3) followed by keyboard alone (2) drops the pointer and leaves the keyboard as it is.
void Seat::Capabilities(std::uint32_t capabilities) {
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (pointer && pointer_ == nullptr) {
    // libwayland aborts on an event whose handler is null, so events of no interest get empty
    // ones.
    static const wl_pointer_listener kEvents = {
        .enter =
            [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
               wl_fixed_t y) {
              auto& seat = *static_cast<Seat*>(data);
              SurfaceInput* input = InputOf(surface);
              if (input == nullptr) return;
              // Where the pointer is now, with no move: the next motion
              // counts from here.
              seat.pointer_surface_ = surface;
              seat.local_x_ = x;
              seat.local_y_ = y;
              // Until Position is first called, the place of entry sets the total. With an origin
              // of 1920, x at 10.5 units (2688) and scale 1.5, the total is 491520 + 4032 =
              // 495552, which reads as 1936. Later entries change only local_x_ and local_y_.
              if (!seat.read_) {
                const Point origin = input->OriginOf(surface);
                const double scale = input->ScaleOf(surface);
                seat.total_x_ = std::int64_t{origin.x} * 256 + std::llround(x * scale);
                seat.total_y_ = std::int64_t{origin.y} * 256 + std::llround(y * scale);
                seat.reported_ = {NearestFixed(seat.total_x_), NearestFixed(seat.total_y_)};
              }
              input->PointerEntered(surface, serial);
            },
        .leave =
            [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
              auto& seat = *static_cast<Seat*>(data);
              if (seat.pointer_surface_ == surface) seat.pointer_surface_ = nullptr;
            },
        .motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x,
                     wl_fixed_t y) { static_cast<Seat*>(data)->Moved(x, y); },
        .button =
            [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t state) {
              auto& seat = *static_cast<Seat*>(data);
              SurfaceInput* input = InputOf(seat.pointer_surface_);
              // Any button's release is a click (a wheel turn is an axis).
              if (input == nullptr || state != WL_POINTER_BUTTON_STATE_RELEASED) return;
              const double scale = input->ScaleOf(seat.pointer_surface_);
              // Rounded down, unlike the reported position, to name the pixel that was hit: 2790
              // (about 10.9 units) at scale 1.5 is 4185, so pixel 16.
              input->PointerReleased(seat.pointer_surface_,
                                     {FloorFixed(std::llround(seat.local_x_ * scale)),
                                      FloorFixed(std::llround(seat.local_y_ * scale))});
            },
        .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
        .frame = [](void*, wl_pointer*) {},
        .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
        .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
        .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    };
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kEvents, this);
  } else if (!pointer && pointer_ != nullptr) {
    // A destroyed pointer sends no leave, so the surface is cleared here as well.
    wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    pointer_surface_ = nullptr;
  }
  if (keyboard && keyboard_ == nullptr) {
    static const wl_keyboard_listener kEvents = {
        .keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                     std::uint32_t size) { static_cast<Seat*>(data)->Keymap(format, fd, size); },
        .enter =
            [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
              // Keys held down as the surface gets the keyboard were pressed
              // before it showed: they are not the user's stir.
              if (InputOf(surface) != nullptr)
                static_cast<Seat*>(data)->keyboard_surface_ = surface;
            },
        .leave =
            [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
              auto& seat = *static_cast<Seat*>(data);
              if (seat.keyboard_surface_ == surface) seat.keyboard_surface_ = nullptr;
              // Null when the surface is one this program destroyed already.
              if (InputOf(surface) != nullptr) seat.LeftKeyboard(surface);
            },
        .key = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                  std::uint32_t state) { static_cast<Seat*>(data)->Key(key, state); },
        .modifiers =
            [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
               std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
              auto& seat = *static_cast<Seat*>(data);
              if (seat.state_ != nullptr) {
                // The group goes in as the locked layout, which Key reads back to choose the
                // keysym.
                xkb_state_update_mask(seat.state_, depressed, latched, locked, 0, 0, group);
              }
            },
        .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
    };
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kEvents, this);
  } else if (!keyboard && keyboard_ != nullptr) {
    // A loss check still pending sees the null keyboard_ and tells no loss. The keymap and its
    // state stay until another keymap replaces them.
    wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
    keyboard_surface_ = nullptr;
  }
}

void Seat::Moved(std::int32_t x, std::int32_t y) {
  SurfaceInput* input = InputOf(pointer_surface_);
  if (input == nullptr || (x == local_x_ && y == local_y_)) return;
  const double scale = input->ScaleOf(pointer_surface_);
  // Only the distance is scaled and added. As an enter resets local_x_ and local_y_, changing
  // surfaces adds no jump.
  const std::int64_t dx = std::llround((x - local_x_) * scale);
  const std::int64_t dy = std::llround((y - local_y_) * scale);
  local_x_ = x;
  local_y_ = y;
  total_x_ += dx;
  total_y_ += dy;
  Point now{NearestFixed(total_x_), NearestFixed(total_y_)};
  // Backend::CursorPosition's rule: a move always reads as one.
  if (now.x == reported_.x && now.y == reported_.y) {
    // The nudge goes to the axis that moved more, x on a tie, and touches only the reported point.
    // From a total of 25600 (100), a motion of 64 gives 25664, which still rounds to 100 and is
    // reported as 101; another 64 gives 25728, which rounds to 101 and is reported as 102. The
    // total itself stays exact, so nudges do not add up.
    if (std::llabs(dx) >= std::llabs(dy)) {
      now.x += dx > 0 ? 1 : -1;
    } else {
      now.y += dy > 0 ? 1 : -1;
    }
  }
  reported_ = now;
}

// Owns `fd` and closes it on every path, whether or not the keymap was of use.
void Seat::Keymap(std::uint32_t format, int fd, std::uint32_t size) {
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && xkb_ != nullptr) {
    void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // strnlen leaves out a terminating null that `size` may count and never reads past the
      // mapping.
      xkb_keymap* keymap = xkb_keymap_new_from_buffer(
          xkb_, static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size),
          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      ::munmap(text, size);
      // A keymap that does not compile leaves the previous one in force. A new state starts with
      // no modifiers until the next modifiers event.
      if (keymap != nullptr) {
        if (state_ != nullptr) xkb_state_unref(state_);
        if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
        keymap_ = keymap;
        state_ = xkb_state_new(keymap_);
      }
    }
  }
  ::close(fd);
}

// Releases are ignored, as are keys that come while no surface of this program has the keyboard.
void Seat::Key(std::uint32_t key, std::uint32_t state) {
  SurfaceInput* input = InputOf(keyboard_surface_);
  if (input == nullptr || state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
  std::uint32_t keysym = 0;
  std::int16_t shift = 0;
  if (state_ != nullptr) {
    // evdev codes are 8 below xkb's. The first level's keysym, as on X.
    const xkb_keycode_t code = key + 8;
    const xkb_keysym_t* syms = nullptr;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, code);
    // Level 0 ignores the modifiers: Shift with the A key (evdev 30, xkb 38) gives the keysym of
    // "a", and Shift is told by its bit alone. A key without symbols leaves keysym at 0.
    if (xkb_keymap_key_get_syms_by_level(keymap_, code, layout, 0, &syms) > 0) keysym = syms[0];
    // The test is for more than 0 because xkbcommon returns -1 for a modifier the keymap lacks.
    // The bits add up: Ctrl and Alt together give 6.
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0) {
      shift |= 1;
    }
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) {
      shift |= 2;
    }
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0) {
      shift |= 4;
    }
  }
  // A key of no known code still ends the saver: the runtime gets 0.
  input->KeyPressed(VirtualKeyOfKeysym(keysym), shift);
}

}  // namespace quelmora::wayland
