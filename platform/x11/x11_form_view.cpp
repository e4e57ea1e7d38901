// A form on the X server: its window and covers, where they go and their
// stacking.
#include "platform/x11/x11_form_view.h"

#include <algorithm>
#include <string>

#include "platform/delivery.h"
#include "platform/x11/x11_backend.h"

namespace quelmora::x11 {

// Creates the window without mapping it, which Shown does later. There are three cases: a
// maximized form with a host becomes a child of the host window and takes no input, a maximized
// form without one gets a window at its placement, and any other form gets an ordinary top-level
// window at its layout rectangle.
X11FormView::X11FormView(X11Backend& backend, Form& form)
    : backend_(backend),
      connection_(backend.connection()),
      form_(form),
      layout_(form, backend.TwipsPerPixel(), FrameLayout::Stretching::kByBackend),
      full_screen_(form.design().window_state == WindowState::kMaximized),
      hosted_(full_screen_ && backend.host().has_value()),
      takes_input_(!hosted_) {
  // The result is dereferenced unchecked, so the runtime must already have a placement for a
  // full-screen form.
  if (full_screen_ && !hosted_) placement_ = *backend_.delivery().PlacementOf(form);
  const xcb_screen_t& screen = backend_.screen();
  const Color back = form.design().back_color;
  PixelRect rect = layout_.FormRect();
  if (hosted_) {
    // A child's coordinates count from its parent's corner, so the host's own position on the
    // screen plays no part.
    rect = {0, 0, backend_.host()->width, backend_.host()->height};
  } else if (full_screen_) {
    rect = placement_.window;
  }
  window_ = xcb_generate_id(connection_);
  // In the order of their mask bits.
  std::uint32_t values[5];
  // The server matches values to mask bits by order alone, lowest bit first, so a new attribute
  // has to be inserted at its bit's place. Override-redirect and colormap exclude each other, so
  // at most four of the five places are filled.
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
    // A window's colormap must belong to its visual, and this window is created with the host's
    // visual.
    values[count++] = backend_.host()->colormap;
  }
  // The request is not waited for: if the server refuses it, the error arrives later in
  // X11Backend::Dispatch and goes to the journal.
  xcb_create_window(connection_, hosted_ ? backend_.host()->depth : XCB_COPY_FROM_PARENT, window_,
                    hosted_ ? backend_.host()->id : screen.root, static_cast<std::int16_t>(rect.x),
                    static_cast<std::int16_t>(rect.y), static_cast<std::uint16_t>(rect.width),
                    static_cast<std::uint16_t>(rect.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    hosted_ ? backend_.host()->visual : screen.root_visual, mask, values);
  SetTitle(window_);
  // Announces that the window understands a close request. The window manager then sends a
  // message, which Handle turns into DeliverClose, instead of cutting the connection.
  const xcb_atom_t protocols[] = {backend_.wm_delete_window()};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, backend_.wm_protocols(),
                      XCB_ATOM_ATOM, 32, 1, protocols);
  target_ = xcb_generate_id(connection_);
  // Fill and DrawRect draw through this picture of the window, in the window format that Connect
  // looked up.
  xcb_render_create_picture(connection_, target_, window_, backend_.formats().window, 0, nullptr);
  pending_.reserve(32);
  taken_.reserve(32);
  backend_.AddView(this);
  for (const auto& control : form.controls()) {
    // Made now, not at the first draw: steady drawing allocates nothing.
    if (control->kind() == ControlKind::kImage) {
      // Only the image controls that exist now get an entry. Holder looks them up with at(), which
      // throws for a control without one.
      HeldPictures& held = pictures_[control.get()];
      for (HeldPicture* slot : {&held.natural, &held.scaled}) {
        slot->own = MakePicture();
        // `shown` must never be null, as Holder follows it without a test. It starts at the
        // control's own picture and may later point to another control's that holds the same
        // pixels.
        slot->shown = slot->own.get();
      }
    }
  }
}

// The view leaves the backend's list first, so no further event reaches it. pictures_ is cleared
// by hand because members are destroyed only after this body, and whatever their destructors send
// would then miss the flush at the end.
X11FormView::~X11FormView() {
  backend_.RemoveView(this);
  ReleaseInput();
  pictures_.clear();
  if (cursor_ != XCB_CURSOR_NONE) xcb_free_cursor(connection_, cursor_);
  xcb_render_free_picture(connection_, target_);
  for (xcb_window_t cover : covers_) xcb_destroy_window(connection_, cover);
  xcb_destroy_window(connection_, window_);
  xcb_flush(connection_);
}

// The caption is written to both the old WM_NAME and the UTF-8 _NET_WM_NAME. Its length is passed
// along, so it needs no terminator.
void X11FormView::SetTitle(xcb_window_t window) const {
  const std::string_view caption = form_.design().caption;
  const auto length = static_cast<std::uint32_t>(caption.size());
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                      8, length, caption.data());
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, backend_.net_wm_name(),
                      backend_.utf8_string(), 8, length, caption.data());
  static constexpr char kClass[] = "quelmora\0Quelmora";
  // WM_CLASS is two strings, instance and class, each with its own terminator. sizeof counts all
  // 18 bytes, where strlen would stop after the first 8.
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, sizeof kClass, kClass);
}

// Covers count as the form's own, so input on the other monitors reaches it too; Handle compares
// with window_ where the difference matters.
bool X11FormView::Owns(xcb_window_t window) const {
  return window == window_ || std::find(covers_.begin(), covers_.end(), window) != covers_.end();
}

void X11FormView::Raise(xcb_window_t window) {
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void X11FormView::MoveToPlacement() {
  const PixelRect& rect = placement_.window;
  // A monitor left of the origin has a negative x. The cast keeps its bits, -1920 becoming
  // 4294965376, and the server reads the coordinate as signed again.
  const std::uint32_t geometry[] = {
      static_cast<std::uint32_t>(rect.x), static_cast<std::uint32_t>(rect.y),
      static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)};
  xcb_configure_window(connection_, window_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       geometry);
}

// The window is moved before it is mapped, so it does not appear first at an old place. Mapping
// brings the expose events that fill pending_, and Draw paints nothing until mapped_ is set. A
// hosted window is not raised.
void X11FormView::Shown() {
  if (full_screen_ && !hosted_) MoveToPlacement();
  xcb_map_window(connection_, window_);
  if (!hosted_) Raise(window_);
  mapped_ = true;
  if (full_screen_ && !hosted_) CoverOtherMonitors();
  xcb_flush(connection_);
}

void X11FormView::Hidden() {
  // This also clears want_grabs_; otherwise Draw, which tries the grabs before it looks at
  // mapped_, would go on asking for them while the form is hidden.
  ReleaseInput();
  xcb_unmap_window(connection_, window_);
  // The covers are only unmapped: CoverOtherMonitors finds them in covers_ and maps them again at
  // the next Shown.
  for (xcb_window_t cover : covers_) xcb_unmap_window(connection_, cover);
  mapped_ = false;
  pending_.clear();  // an expose comes when it is shown again
  xcb_flush(connection_);
}

void X11FormView::CoverOtherMonitors() {
  // Covers are created once and reused until Placed empties the list. Nothing is ever drawn on
  // them: the server fills them with the background pixel, which is why Handle records no damage
  // for their expose events.
  if (covers_.empty()) {
    for (const PixelRect& rect : placement_.covers) {
      const xcb_window_t cover = xcb_generate_id(connection_);
      // In the order of their mask bits. cursor_ covers the case where ApplyCursor ran before the
      // covers existed.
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

void X11FormView::Placed() {
  if (!full_screen_ || hosted_) return;
  placement_ = *backend_.delivery().PlacementOf(form_);
  MoveToPlacement();
  // The new layout may need another number of covers at other places, so they are remade rather
  // than moved. While the form is hidden this is left to Shown.
  for (xcb_window_t cover : covers_) xcb_destroy_window(connection_, cover);
  covers_.clear();
  if (mapped_) CoverOtherMonitors();
  xcb_flush(connection_);
}

// The window stays at the host's corner and only its size follows. By default a resized window
// loses its contents and is exposed again, which brings the redraw.
void X11FormView::HostResized() {
  const std::uint32_t size[] = {static_cast<std::uint32_t>(backend_.host()->width),
                                static_cast<std::uint32_t>(backend_.host()->height)};
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       size);
}

void X11FormView::Moved() {
  // This also leaves out a hosted form, which is always full-screen. Only the position is sent
  // below, and the request goes out with a later flush.
  if (full_screen_) return;
  const PixelRect rect = layout_.FormRect();
  const std::uint32_t at[] = {static_cast<std::uint32_t>(rect.x),
                              static_cast<std::uint32_t>(rect.y)};
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
}

// Nothing is drawn here: the layout gathers the damage, and several changes before the next Draw
// are painted together.
void X11FormView::ControlChanged(Control& control, ControlChange change) {
  if (change == ControlChange::kFocus || !DrawnOnForm(control.kind())) return;
  layout_.NoteChange(control, change);  // its damage is taken when drawing
}

}  // namespace quelmora::x11
