// A form on the X server: its windows, drawing, input, grabs and pointer.
#include "platform/x11/x11_form_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/delivery.h"
#include "platform/x11/key_codes.h"
#include "platform/x11/x11_backend.h"

namespace quelmora::x11 {
namespace {

constexpr std::uint32_t kInputEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                       XCB_EVENT_MASK_BUTTON_RELEASE |
                                       XCB_EVENT_MASK_POINTER_MOTION;
constexpr std::uint16_t kPointerGrabEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
// Another client may hold a grab for a moment (a menu, a key held down):
// try again for this long.
constexpr std::int64_t kGrabTriesMs = 2000;

xcb_render_color_t RenderColor(Color color) {
  return {static_cast<std::uint16_t>(color.red * 257),
          static_cast<std::uint16_t>(color.green * 257),
          static_cast<std::uint16_t>(color.blue * 257), 0xFFFF};
}

xcb_rectangle_t ToX(const PixelRect& rect) {
  return {static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
          static_cast<std::uint16_t>(std::max(rect.width, 0)),
          static_cast<std::uint16_t>(std::max(rect.height, 0))};
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

bool Contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

}  // namespace

X11FormView::X11FormView(X11Backend& backend, Form& form)
    : backend_(backend),
      connection_(backend.connection()),
      form_(form),
      layout_(form, backend.TwipsPerPixel(), FrameLayout::Stretching::kByBackend),
      full_screen_(form.design().window_state == WindowState::kMaximized),
      hosted_(full_screen_ && backend.host().has_value()),
      takes_input_(!hosted_) {
  if (backend_.titles() != nullptr) title_ = backend_.titles()->Hold(form.design().caption);
  const xcb_screen_t& screen = backend_.screen();
  const Color back = form.design().back_color;
  PixelRect rect = layout_.FormRect();
  if (hosted_) {
    rect = {0, 0, backend_.host()->width, backend_.host()->height};
  } else if (full_screen_) {
    rect = backend_.monitors().rects[backend_.monitors().primary];
  }
  window_ = xcb_generate_id(connection_);
  // In the order of their mask bits.
  std::uint32_t values[5];
  std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
  std::size_t count = 0;
  values[count++] = PixelOf(backend_.visual(), back);
  values[count++] = 0;
  if (full_screen_ && !hosted_) {
    // Out of the window manager's hands, so that nothing is drawn around
    // or above it.
    mask |= XCB_CW_OVERRIDE_REDIRECT;
    values[count++] = 1;
  }
  values[count++] = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                    (takes_input_ ? kInputEvents : 0);
  if (hosted_) {
    mask |= XCB_CW_COLORMAP;
    values[count++] = backend_.host()->colormap;
  }
  xcb_create_window(connection_, hosted_ ? backend_.host()->depth : XCB_COPY_FROM_PARENT, window_,
                    hosted_ ? backend_.host()->id : screen.root, static_cast<std::int16_t>(rect.x),
                    static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
                    static_cast<std::uint16_t>(rect.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    hosted_ ? backend_.host()->visual : screen.root_visual, mask, values);
  SetTitle(window_);
  const xcb_atom_t protocols[] = {backend_.wm_delete_window()};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, backend_.wm_protocols(),
                      XCB_ATOM_ATOM, 32, 1, protocols);
  target_ = xcb_generate_id(connection_);
  xcb_render_create_picture(connection_, target_, window_, backend_.formats().window, 0, nullptr);
  pending_.reserve(32);
  backend_.AddView(this);
  for (const auto& control : form.controls()) {
    if (control->kind() == ControlKind::kTimer) {
      timers_.push_back(&static_cast<Timer&>(*control));
      backend_.AddTimer(*timers_.back());
    }
    // Made now, not at the first draw: steady drawing allocates nothing.
    if (control->kind() == ControlKind::kImage) {
      pictures_[control.get()] = std::make_unique<ServerPicture>(
          connection_, backend_.screen().root, backend_.formats().argb32);
    }
  }
}

X11FormView::~X11FormView() {
  for (Timer* timer : timers_) backend_.RemoveTimer(*timer);
  backend_.RemoveView(this);
  ReleaseInput();
  pictures_.clear();
  if (cursor_ != XCB_CURSOR_NONE) xcb_free_cursor(connection_, cursor_);
  if (gc_ != 0) xcb_free_gc(connection_, gc_);
  xcb_render_free_picture(connection_, target_);
  for (xcb_window_t cover : covers_) xcb_destroy_window(connection_, cover);
  xcb_destroy_window(connection_, window_);
  xcb_flush(connection_);
  ReleaseTitle();
}

void X11FormView::ReleaseTitle() {
  if (backend_.titles() != nullptr) backend_.titles()->Release(title_);
  title_ = 0;
}

void X11FormView::SetTitle(xcb_window_t window) const {
  const std::string_view caption = form_.design().caption;
  const auto length = static_cast<std::uint32_t>(caption.size());
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, length, caption.data());
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, backend_.net_wm_name(),
                      backend_.utf8_string(), 8, length, caption.data());
  static constexpr char kClass[] = "quelmora\0Quelmora";
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, sizeof kClass, kClass);
}

bool X11FormView::Owns(xcb_window_t window) const {
  return window == window_ || std::find(covers_.begin(), covers_.end(), window) != covers_.end();
}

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
        delivery.DeliverKeyDown(form_, VirtualKeyOf(backend_.KeysymOf(key.detail)),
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
      if (!takes_input_ || button.detail != 1 || !form_.loaded()) return true;
      Image* image =
          button.event == window_ ? layout_.ImageAt({button.event_x, button.event_y}) : nullptr;
      if (image != nullptr) {
        delivery.DeliverImageClick(*image);
      } else {
        delivery.DeliverClick(form_);
      }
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

void X11FormView::AddDamage(PixelRect rect) {
  if (rect.empty()) return;
  // Overlapping rectangles become one, so that no pixel is drawn twice.
  for (std::size_t i = 0; i < pending_.size();) {
    if (Contains(pending_[i], rect)) return;
    if (pending_[i].Intersects(rect)) {
      rect = Union(pending_[i], rect);
      pending_[i] = pending_.back();
      pending_.pop_back();
      i = 0;
      continue;
    }
    ++i;
  }
  pending_.push_back(rect);
}

void X11FormView::Draw() {
  if (want_grabs_ && !(keyboard_grabbed_ && pointer_grabbed_) &&
      backend_.NowMs() < grab_tries_until_ms_) {
    TryGrabs();
  }
  if (!mapped_) return;
  for (const PixelRect& dirty : pending_) DrawRect(dirty);
  pending_.clear();
}

void X11FormView::Fill(Color color, const PixelRect& rect, const PixelRect& dirty) {
  const PixelRect part = rect.Intersection(dirty);
  if (part.empty()) return;
  const xcb_rectangle_t x_rect = ToX(part);
  xcb_render_fill_rectangles(connection_, XCB_RENDER_PICT_OP_SRC, target_, RenderColor(color), 1,
                             &x_rect);
}

void X11FormView::DrawRect(const PixelRect& dirty) {
  Fill(form_.design().back_color, dirty, dirty);
  for (const FrameItem& item : layout_.ItemsIn(dirty)) {
    switch (item.kind) {
      case FrameItem::Kind::kPicture: {
        const PixelRect part = item.rect.Intersection(dirty);
        if (part.empty()) break;
        ServerPicture* held = pictures_.at(item.control).get();
        if (item.stretch) {
          held->CompositeStretched(item.pixels, item.rect, part, target_);
          break;
        }
        held->Hold(item.pixels);
        xcb_render_composite(connection_, XCB_RENDER_PICT_OP_OVER, held->picture(), XCB_NONE,
                             target_, static_cast<std::int16_t>(part.x - item.rect.x),
                             static_cast<std::int16_t>(part.y - item.rect.y), 0, 0,
                             static_cast<std::int16_t>(part.x), static_cast<std::int16_t>(part.y),
                             static_cast<std::uint16_t>(part.width),
                             static_cast<std::uint16_t>(part.height));
        break;
      }
      case FrameItem::Kind::kOutline: {
        const PixelRect& r = item.rect;
        const Color black{0, 0, 0};
        Fill(black, {r.x, r.y, r.width, 1}, dirty);
        Fill(black, {r.x, r.bottom() - 1, r.width, 1}, dirty);
        Fill(black, {r.x, r.y, 1, r.height}, dirty);
        Fill(black, {r.right() - 1, r.y, 1, r.height}, dirty);
        break;
      }
      case FrameItem::Kind::kShape:
        DrawShape(item, dirty);
        break;
    }
  }
}

void X11FormView::DrawShape(const FrameItem& shape, const PixelRect& dirty) {
  const ControlDesign& design = shape.control->design();
  const PixelRect& r = shape.rect;
  const int pen = std::max(design.border_width_px, 0);
  if (design.shape == ShapeKind::kRectangle) {
    if (design.opaque) Fill(design.fill_color, r, dirty);
    Fill(design.border_color, {r.x, r.y, r.width, pen}, dirty);
    Fill(design.border_color, {r.x, r.bottom() - pen, r.width, pen}, dirty);
    Fill(design.border_color, {r.x, r.y, pen, r.height}, dirty);
    Fill(design.border_color, {r.right() - pen, r.y, pen, r.height}, dirty);
    return;
  }
  // An oval with the core protocol's arcs, clipped to what is redrawn.
  if (gc_ == 0) {
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, window_, 0, nullptr);
  }
  const xcb_rectangle_t clip = ToX(dirty);
  xcb_set_clip_rectangles(connection_, XCB_CLIP_ORDERING_UNSORTED, gc_, 0, 0, 1, &clip);
  const xcb_arc_t arc = {static_cast<std::int16_t>(r.x + pen / 2),
                         static_cast<std::int16_t>(r.y + pen / 2),
                         static_cast<std::uint16_t>(std::max(r.width - pen, 0)),
                         static_cast<std::uint16_t>(std::max(r.height - pen, 0)),
                         0,
                         360 * 64};
  if (design.opaque) {
    const std::uint32_t fill = PixelOf(backend_.visual(), design.fill_color);
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &fill);
    xcb_poly_fill_arc(connection_, window_, gc_, 1, &arc);
  }
  const std::uint32_t line[] = {PixelOf(backend_.visual(), design.border_color),
                                static_cast<std::uint32_t>(pen)};
  xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH, line);
  xcb_poly_arc(connection_, window_, gc_, 1, &arc);
}

void X11FormView::Raise(xcb_window_t window) {
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void X11FormView::Show() {
  if (full_screen_ && !hosted_) {
    const PixelRect rect = backend_.monitors().rects[backend_.monitors().primary];
    const std::uint32_t geometry[] = {
        static_cast<std::uint32_t>(rect.x), static_cast<std::uint32_t>(rect.y),
        static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)};
    xcb_configure_window(connection_, window_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
  }
  xcb_map_window(connection_, window_);
  if (!hosted_) Raise(window_);
  mapped_ = true;
  if (full_screen_ && !hosted_) CoverOtherMonitors();
  xcb_flush(connection_);
}

void X11FormView::Hide() {
  ReleaseInput();
  xcb_unmap_window(connection_, window_);
  for (xcb_window_t cover : covers_) xcb_unmap_window(connection_, cover);
  mapped_ = false;
  pending_.clear();  // an expose comes when it is shown again
  xcb_flush(connection_);
}

void X11FormView::CoverOtherMonitors() {
  if (covers_.empty()) {
    const Monitors& monitors = backend_.monitors();
    for (std::size_t i = 0; i < monitors.rects.size(); ++i) {
      if (i == monitors.primary) continue;
      const PixelRect& rect = monitors.rects[i];
      const xcb_window_t cover = xcb_generate_id(connection_);
      const std::uint32_t values[] = {PixelOf(backend_.visual(), form_.design().back_color), 1,
                                      kInputEvents | XCB_EVENT_MASK_VISIBILITY_CHANGE, cursor_};
      xcb_create_window(
          connection_, XCB_COPY_FROM_PARENT, cover, backend_.screen().root,
          static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
          static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height), 0,
          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
      covers_.push_back(cover);
    }
  }
  for (xcb_window_t cover : covers_) {
    xcb_map_window(connection_, cover);
    Raise(cover);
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
  if (form_.MousePointer() == 99 && !form_.MouseIcon().empty()) {
    const PictureData& icon = *form_.MouseIcon().data();
    std::vector<std::uint32_t> pixels(icon.argb.size());
    std::transform(icon.argb.begin(), icon.argb.end(), pixels.begin(), Premultiplied);
    ServerPicture picture(connection_, backend_.screen().root, backend_.formats().argb32);
    picture.Hold({.pixels = pixels.data(),
                  .width = icon.width,
                  .height = icon.height,
                  .stride = icon.width,
                  .capacity_rows = icon.height,
                  .generation = 1});
    cursor_ = xcb_generate_id(connection_);
    // The hot spot in the middle, as for any picture made a pointer.
    xcb_render_create_cursor(connection_, cursor_, picture.picture(),
                             static_cast<std::uint16_t>(icon.width / 2),
                             static_cast<std::uint16_t>(icon.height / 2));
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

void X11FormView::HostResized() {
  const std::uint32_t size[] = {static_cast<std::uint32_t>(backend_.host()->width),
                                static_cast<std::uint32_t>(backend_.host()->height)};
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       size);
}

void X11FormView::FormChanged(FormChange change) {
  switch (change) {
    case FormChange::kShown:
      Show();
      break;
    case FormChange::kHidden:
      Hide();
      break;
    case FormChange::kUnloaded:
      for (Timer* timer : timers_) backend_.RemoveTimer(*timer);
      timers_.clear();
      Hide();
      ReleaseTitle();
      break;
    case FormChange::kMousePointer:
      ApplyCursor();
      break;
    case FormChange::kShownTopmost:
      TakeInput();
      break;
    case FormChange::kMoved: {
      if (full_screen_) break;
      const PixelRect rect = layout_.FormRect();
      const std::uint32_t at[] = {static_cast<std::uint32_t>(rect.x),
                                  static_cast<std::uint32_t>(rect.y)};
      xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
      break;
    }
  }
}

void X11FormView::ControlChanged(Control& control, ControlChange change) {
  if (change == ControlChange::kInterval) {
    backend_.RestartTimer(static_cast<Timer&>(control));
    return;
  }
  if (change == ControlChange::kFocus || !DrawnOnForm(control.kind())) return;
  for (const PixelRect& rect : layout_.Damage(control, change)) AddDamage(rect);
}

}  // namespace quelmora::x11
