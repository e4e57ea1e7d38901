// A form's input on the X server: the events of its windows, the keyboard
// and pointer grabs of a full-screen form, and the pointer shown over it.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/delivery.h"
#include "platform/model/screen_layout.h"
#include "platform/posix_desktop/keysym_keys.h"
#include "platform/x11/key_codes.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_form_view.h"

namespace quelmora::x11 {
namespace {

constexpr std::uint16_t kPointerGrabEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
// Another client may hold a grab for a moment (a menu, a key held down):
// try again for this long.
constexpr std::int64_t kGrabTriesMs = 2000;

}  // namespace

bool X11FormView::Handle(const xcb_generic_event_t& event) {
  Delivery& delivery = backend_.delivery();
  switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: {
      const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
      if (!Owns(expose.window)) return false;
      if (expose.window == window_) {
        AddDamage({expose.x, expose.y, expose.width, expose.height});
      }
      return true;
    }
    case XCB_KEY_PRESS: {
      const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
      if (!Owns(key.event)) return false;
      if (takes_input_ && form_.loaded()) {
        delivery.DeliverKeyDown(form_, VirtualKeyOfKeysym(backend_.KeysymOf(key.detail)),
                                ShiftOf(key.state));
      }
      return true;
    }
    case XCB_BUTTON_PRESS:
      return Owns(reinterpret_cast<const xcb_button_press_event_t&>(event).event);
    case XCB_BUTTON_RELEASE: {
      const auto& button = reinterpret_cast<const xcb_button_release_event_t&>(event);
      if (!Owns(button.event)) return false;
      backend_.NotePointer(button.root_x, button.root_y);
      // Any button's release is a click; 4 to 7 are a wheel's turns.
      constexpr int kFirstWheel = 4, kLastWheel = 7;
      const bool wheel = button.detail >= kFirstWheel && button.detail <= kLastWheel;
      if (!takes_input_ || wheel || !form_.loaded()) return true;
      // A release on a cover is off the form's client area.
      delivery.DeliverPointerRelease(
          form_, button.event == window_ ? std::optional<Point>({button.event_x, button.event_y})
                                         : std::nullopt);
      return true;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      if (!Owns(motion.event)) return false;
      if (takes_input_) backend_.NotePointer(motion.root_x, motion.root_y);
      return true;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
      if (!Owns(message.window)) return false;
      if (message.type == backend_.wm_protocols() && message.format == 32 &&
          message.data.data32[0] == backend_.wm_delete_window() && form_.loaded()) {
        delivery.DeliverClose(form_);
      }
      return true;
    }
    case XCB_VISIBILITY_NOTIFY: {
      const auto& visibility = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
      if (!Owns(visibility.window)) return false;
      // A window mapped above the saver since: go back on top of it.
      if (full_screen_ && !hosted_ && mapped_ && visibility.state != XCB_VISIBILITY_UNOBSCURED) {
        Raise(visibility.window);
      }
      return true;
    }
    default:
      return false;
  }
}

void X11FormView::TakeInput() {
  if (hosted_) return;
  Raise(window_);
  for (xcb_window_t cover : covers_) Raise(cover);
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
  want_grabs_ = true;
  grab_tries_until_ms_ = backend_.NowMs() + kGrabTriesMs;
  TryGrabs();
}

void X11FormView::TryGrabs() {
  // Both requests go out before either answer is awaited: one round trip.
  const bool need_keyboard = !keyboard_grabbed_, need_pointer = !pointer_grabbed_;
  xcb_grab_keyboard_cookie_t keyboard{};
  xcb_grab_pointer_cookie_t pointer{};
  if (need_keyboard) {
    keyboard = xcb_grab_keyboard(connection_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_ASYNC);
  }
  if (need_pointer) {
    pointer = xcb_grab_pointer(connection_, 0, window_, kPointerGrabEvents, XCB_GRAB_MODE_ASYNC,
                               XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor_, XCB_CURRENT_TIME);
  }
  if (need_keyboard) {
    auto reply = Owned(xcb_grab_keyboard_reply(connection_, keyboard, nullptr));
    keyboard_grabbed_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
  }
  if (need_pointer) {
    auto reply = Owned(xcb_grab_pointer_reply(connection_, pointer, nullptr));
    pointer_grabbed_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    // While the pointer is ours, every move reaches the window: the
    // position is known from the events, with no round trip at each check.
    if (pointer_grabbed_) backend_.TrackPointer(true);
  }
}

void X11FormView::ReleaseInput() {
  want_grabs_ = false;
  if (keyboard_grabbed_) xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
  if (pointer_grabbed_) {
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    backend_.TrackPointer(false);
  }
  keyboard_grabbed_ = pointer_grabbed_ = false;
}

void X11FormView::ApplyCursor() {
  if (hosted_) return;  // the pointer over a daemon's window is the daemon's
  const xcb_cursor_t old = cursor_;
  cursor_ = XCB_CURSOR_NONE;
  if (const std::optional<PointerImage> pointer = PointerOf(form_)) {
    std::vector<std::uint32_t> pixels(pointer->argb.size());
    std::transform(pointer->argb.begin(), pointer->argb.end(), pixels.begin(), Premultiplied);
    ServerPicture picture(connection_, backend_.screen().root, backend_.formats().argb32, scratch_);
    picture.Hold({.pixels = pixels.data(),
                  .width = pointer->width,
                  .height = pointer->height,
                  .stride = pointer->width,
                  .capacity_rows = pointer->height,
                  .generation = 1});
    cursor_ = xcb_generate_id(connection_);
    xcb_render_create_cursor(connection_, cursor_, picture.picture(),
                             static_cast<std::uint16_t>(pointer->hot_spot.x),
                             static_cast<std::uint16_t>(pointer->hot_spot.y));
  }
  xcb_change_window_attributes(connection_, window_, XCB_CW_CURSOR, &cursor_);
  for (xcb_window_t cover : covers_) {
    xcb_change_window_attributes(connection_, cover, XCB_CW_CURSOR, &cursor_);
  }
  if (pointer_grabbed_) {
    xcb_change_active_pointer_grab(connection_, cursor_, XCB_CURRENT_TIME, kPointerGrabEvents);
  }
  if (old != XCB_CURSOR_NONE) xcb_free_cursor(connection_, old);
  xcb_flush(connection_);
}

}  // namespace quelmora::x11
