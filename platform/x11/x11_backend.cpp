/*
 * Opens the saver's connection to the X server, checks that the server can show it, and then feeds
 * the server's events to the form views. Connect makes its checks first, so the constructor
 * receives a screen, a host and picture formats that have already passed them. On each turn of the
 * loop DispatchEvents hands events to Dispatch, which deals with request errors, the host window,
 * monitor changes and key mappings itself and offers the rest to the views until one claims it.
 * DispatchEvents, PrepareToWait and FinishWait share held_event_ and readable_, which keep the
 * loop from sleeping on an event already read and from polling an empty socket. The pointer's
 * position is kept in pointer_, refreshed either by asking the server or from the events the views
 * report.
 */
#include "platform/x11/x11_backend.h"

#include <xcb/randr.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/delivery.h"
#include "platform/model/form.h"
#include "platform/x11/x11_form_view.h"
#include "platform/xdisplay/session_titles.h"

namespace quelmora::x11 {
namespace {

// A host window smaller than one of the saver's pictures on a side shows
// nothing of it.
constexpr int kSmallestHost = 16;

}  // namespace

// The connection belongs to this function until the constructor takes it, so each failure after
// ConnectTo must disconnect before returning null. Success is judged by `error` still being empty:
// a step may leave text there only when it fails.
std::unique_ptr<X11Backend> X11Backend::Connect(Options options, std::string& error,
                                                std::optional<Host> wanted_host) {
  int screen_number = 0;
  xcb_connection_t* connection = ConnectTo(options.display, screen_number, error);
  if (connection == nullptr) return nullptr;
  const xcb_screen_t* screen = &ScreenNumbered(connection, screen_number);

  std::optional<HostWindow> host;
  if (wanted_host) {
    const xcb_window_t id = wanted_host->window.value_or(screen->root);
    // A null reply stands for a failed request, such as one for a window that does not exist. The
    // null last argument drops the X error itself, so the message is composed below.
    auto attributes = Owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, id), nullptr));
    auto geometry =
        Owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    char hex[16];
    // The longest id, 0xffffffff, takes 11 bytes with its terminator, so 16 are enough.
    std::snprintf(hex, sizeof hex, "0x%x", id);
    if (!attributes || !geometry) {
      error = std::string("there is no window ") + hex + " to draw into";
    } else if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
      error = std::string("the window ") + hex + " takes input only: nothing can be drawn in it";
    } else if ((screen = ScreenOfRoot(connection, geometry->root)) == nullptr) {
      // The condition above has already moved `screen` to the one holding the host window, which
      // need not be the screen the display name chose. From here on `screen` is the host's.
      error = std::string("the window ") + hex + " is on no screen of this display";
    } else if (geometry->width < kSmallestHost || geometry->height < kSmallestHost) {
      error = std::string("the window ") + hex + " is " + std::to_string(geometry->width) + "x" +
              std::to_string(geometry->height) + " pixels: too small to show the saver in (" +
              std::to_string(kSmallestHost) + "x" + std::to_string(kSmallestHost) + " at least)";
    }
    if (!error.empty()) {
      xcb_disconnect(connection);
      return nullptr;
    }
    // A hosted view creates its window with this depth, visual and colormap. Only the size changes
    // later, when Dispatch sees the host resized.
    host = HostWindow{.id = id,
                      .width = geometry->width,
                      .height = geometry->height,
                      .depth = geometry->depth,
                      .visual = attributes->visual,
                      .colormap = attributes->colormap};
  }
  if (host) {
    // Its size and its end; each client has its own mask on a window, so
    // the owner's events are untouched.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, host->id, XCB_CW_EVENT_MASK, &mask);
  }
  // Everything the saver draws goes through RENDER: a server without it (some
  // VNC and remote servers), or without the picture formats, is refused here
  // rather than at the first drawing request, which would close the
  // connection.
  const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection, &xcb_render_id);
  const Formats formats = render != nullptr && render->present != 0
                              ? FormatsFor(connection, host ? host->visual : screen->root_visual)
                              : Formats{};
  // The missing extension is tested first: the empty Formats chosen in that case would also
  // satisfy the next test, and the message would blame the formats.
  if (render == nullptr || render->present == 0) {
    error = "the X server has no RENDER extension, which quelmora draws with";
  } else if (formats.argb32 == 0 || formats.window == 0) {
    error = "the X server's RENDER extension has no picture format for " +
            std::string(formats.argb32 == 0 ? "32-bit ARGB pictures" : "the window's visual");
  }
  if (!error.empty()) {
    xcb_disconnect(connection);
    return nullptr;
  }
  // Copies look for each other's windows only when they have windows of their own.
  std::unique_ptr<WindowTitles> titles;
  // A hosted saver never opens the titles. Otherwise a null result is a failure whose reason is
  // already in `error`.
  if (!host && !(titles = OpenSessionTitles(options.display, error))) {
    xcb_disconnect(connection);
    return nullptr;
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<X11Backend>(
      new X11Backend(std::move(options), connection, screen, host, formats, std::move(titles)));
}

// Members are initialized in the order the header declares them, not the order written here.
// monitors_ has to precede primary_at_start_ and xwayland_, which are computed from it.
X11Backend::X11Backend(Options options, xcb_connection_t* connection, const xcb_screen_t* screen,
                       std::optional<HostWindow> host, Formats formats,
                       std::unique_ptr<WindowTitles> titles)
    : DesktopBackend(std::move(options), TwipsPerPixelAt(XftDpi(connection, *screen))),
      connection_(connection),
      screen_(screen),
      monitors_(MonitorsOf(connection, *screen)),
      primary_at_start_(monitors_.rects[monitors_.primary]),
      // Drawn with the host's visual when hosted, else the screen's.
      formats_(formats),
      visual_(VisualOf(*screen, host ? host->visual : screen->root_visual)),
      host_(host),
      keysyms_(xcb_key_symbols_alloc(connection)),
      titles_(std::move(titles)),
      xwayland_(IsXWayland(connection, monitors_)) {
  // All four requests go out before the first reply is awaited, so they cost about one round trip.
  // The number is the name's length without its terminator, and the 0 before it has the server
  // create an atom it lacks.
  const xcb_intern_atom_cookie_t cookies[] = {
      xcb_intern_atom(connection, 0, 12, "WM_PROTOCOLS"),
      xcb_intern_atom(connection, 0, 16, "WM_DELETE_WINDOW"),
      xcb_intern_atom(connection, 0, 12, "_NET_WM_NAME"),
      xcb_intern_atom(connection, 0, 11, "UTF8_STRING"),
  };
  // In the order of the cookies above: each reply is stored by its index, so a new atom needs its
  // entry at the same place in both lists.
  xcb_atom_t* atoms[] = {&wm_protocols_, &wm_delete_window_, &net_wm_name_, &utf8_string_};
  for (std::size_t i = 0; i < std::size(cookies); ++i) {
    auto reply = Owned(xcb_intern_atom_reply(connection, cookies[i], nullptr));
    *atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  // OnXWayland reads xwayland_, so the monitors can be adjusted only now. primary_at_start_ was
  // copied from the unadjusted list and has to be taken again.
  if (xwayland_) {
    monitors_ = OnXWayland(std::move(monitors_));
    primary_at_start_ = monitors_.rects[monitors_.primary];
    if (!host_) TrackPointer(true);
  }
  // A monitor plugged in or taken away, a resolution changed: a saver on
  // its own covers what the screen shows now (a daemon sizes its window).
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (!host_ && randr != nullptr && randr->present != 0) {
    // RandR's event numbers are offsets from this base, which the server assigns.
    randr_first_event_ = randr->first_event;
    xcb_randr_select_input(connection, screen->root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
}

Monitors X11Backend::OnXWayland(Monitors monitors) const {
  if (!xwayland_) return monitors;
  auto root = Owned(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, screen_->root), nullptr));
  return root ? ReachingXWaylandEdges(std::move(monitors), root->width, root->height) : monitors;
}

// monitors_ is replaced before the delivery, so code that asks ScreenMonitors in response gets the
// new layout. primary_at_start_ stays as it was, and with it the screen size reported to the
// program.
void X11Backend::MonitorsChanged() {
  monitors_ = OnXWayland(MonitorsOf(connection_, *screen_));
  if (!host_) delivery().DeliverMonitorsChanged();
}

// The views must be gone by now, since their destructors still send requests and call RemoveView.
// A held event can remain if the loop ended right after PrepareToWait; xcb allocates events with
// malloc, hence free.
X11Backend::~X11Backend() {
  std::free(held_event_);
  if (keysyms_ != nullptr) xcb_key_symbols_free(keysyms_);
  xcb_disconnect(connection_);
}

int X11Backend::ScreenWidthPixels() const { return host_ ? host_->width : primary_at_start_.width; }

int X11Backend::ScreenHeightPixels() const {
  return host_ ? host_->height : primary_at_start_.height;
}

// Column 0 is the key without modifiers, so Shift does not change the answer. Without a symbol
// table the result is 0, no keysym.
std::uint32_t X11Backend::KeysymOf(xcb_keycode_t keycode) {
  return keysyms_ != nullptr ? xcb_key_symbols_get_keysym(keysyms_, keycode, 0) : 0;
}

// The cast is unchecked: the form must have a view, and one made by CreateView.
xcb_window_t X11Backend::WindowOf(const Form& form) {
  return static_cast<const X11FormView*>(form.view())->window();
}

void X11Backend::RemoveView(X11FormView* view) { std::erase(views_, view); }

// On XWayland a request for false has no effect. When tracking by events begins, CursorPosition
// must be called before the flag is set, because afterwards it returns pointer_ without asking the
// server.
void X11Backend::TrackPointer(bool from_events) {
  from_events = from_events || xwayland_;
  if (from_events && !pointer_from_events_) pointer_ = CursorPosition();
  pointer_from_events_ = from_events;
}

// On XWayland the first event only sets the reference point. With pointer_ at (500, 300), a first
// event at (900, 400) leaves it there, and a second at (905, 398) moves it by (5, -2) to (505,
// 298).
void X11Backend::NotePointer(int x, int y) {
  if (!xwayland_) {
    pointer_ = {x, y};
    return;
  }
  if (pointer_seen_) {
    pointer_.x += x - pointer_seen_->x;
    pointer_.y += y - pointer_seen_->y;
  }
  pointer_seen_ = Point{x, y};
}

Point X11Backend::CursorPosition() {
  // Hosted, the pointer is the daemon's business: it never moves for us.
  if (pointer_from_events_ || hosted()) return pointer_;
  auto reply = Owned(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, screen_->root), nullptr));
  // If the query fails, the last known position is returned.
  if (reply) pointer_ = {reply->root_x, reply->root_y};
  return pointer_;
}

WindowHandle X11Backend::FindTopLevelWindow(std::string_view title) {
  if (hosted()) return 0;  // copies side by side, one per daemon window
  // The 1 says only that such a title exists; it is not an X window id.
  return titles_ && titles_->Exists(title) ? 1 : 0;
}

std::unique_ptr<FormView> X11Backend::CreateView(Form& form) {
  return std::make_unique<X11FormView>(*this, form);
}

// An xcb connection does not recover from an error, so the answer is kept and the message is
// written once.
bool X11Backend::Lost() {
  if (!lost_ && xcb_connection_has_error(connection_) != 0) {
    lost_ = true;
    std::fputs("quelmora: the connection to the X server was lost\n", stderr);
  }
  return lost_;
}

void X11Backend::Dispatch(const xcb_generic_event_t& event) {
  // The top bit marks an event another client sent with SendEvent. A window manager's close
  // message arrives as 161 and becomes 33, XCB_CLIENT_MESSAGE.
  const std::uint8_t type = event.response_type & 0x7F;
  // An error of a request sent without waiting (a focus on a window the
  // window manager has not mapped yet, say): nothing to undo, but the
  // journal keeps which request it was.
  if (type == 0) {
    const auto& failure = reinterpret_cast<const xcb_generic_error_t&>(event);
    delivery().journal().Record(
        {"x11"}, "RequestError",
        {JournalValue::Int(failure.error_code), JournalValue::Int(failure.major_code),
         JournalValue::Int(failure.minor_code), JournalValue::Int(failure.resource_id)});
    return;
  }
  if (host_ && type == XCB_CONFIGURE_NOTIFY) {
    const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
    if (configure.window == host_->id) {
      // A host that only moved is reported here too and needs nothing. The new size is stored
      // before the views are called, because HostResized reads it from host().
      if (configure.width != host_->width || configure.height != host_->height) {
        host_->width = configure.width;
        host_->height = configure.height;
        for (X11FormView* view : views_) view->HostResized();
      }
      return;
    }
  }
  if (host_ && type == XCB_DESTROY_NOTIFY &&
      reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == host_->id) {
    Quit();
    return;
  }
  // Zero means that no RandR events were selected; without that test the offsets would be compared
  // with core event numbers.
  if (randr_first_event_ != 0 && (type == randr_first_event_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                  type == randr_first_event_ + XCB_RANDR_NOTIFY)) {
    MonitorsChanged();
    return;
  }
  if (type == XCB_MAPPING_NOTIFY) {
    // keysyms_ is a client-side copy of the mapping: without the refresh KeysymOf would go on
    // answering from the old keyboard layout.
    xcb_refresh_keyboard_mapping(keysyms_,
                                 const_cast<xcb_mapping_notify_event_t*>(
                                     reinterpret_cast<const xcb_mapping_notify_event_t*>(&event)));
    return;
  }
  // Nothing is read from views_ after a claim, so this loop is not disturbed if handling the
  // claimed event changed the list.
  for (X11FormView* view : views_) {
    if (view->Handle(event)) return;
  }
}

// Returns true when the batch of 64 is used up and more may be waiting, false once nothing is left
// to read. The limit lets the caller get on with its other work during a flood of events.
bool X11Backend::DispatchEvents() {
  // Events already read (a reply's wait reads them too), then the socket.
  constexpr int kBatch = 64;
  for (int handled = 0; handled < kBatch; ++handled) {
    // The held event left xcb's queue first, so it is the oldest and must go first to keep the
    // order.
    xcb_generic_event_t* event = std::exchange(held_event_, nullptr);
    if (event == nullptr) event = xcb_poll_for_queued_event(connection_);
    // The socket is read only while it may hold something. The first empty read clears readable_,
    // and later calls skip the read until FinishWait sets it again.
    if (event == nullptr && readable_) {
      event = xcb_poll_for_event(connection_);
      readable_ = event != nullptr;
    }
    if (event == nullptr) return false;
    // After Quit the events are still drained and freed, but no longer acted on.
    if (!quitting()) Dispatch(*event);
    std::free(event);
  }
  return true;
}

// Waiting for a reply can move events from the socket into xcb's queue, where a wait on the
// descriptor would not notice them. False means there is one to handle before sleeping.
// held_event_ must be empty on entry, or its event would be overwritten and leaked; any call of
// DispatchEvents empties it.
bool X11Backend::PrepareToWait() {
  held_event_ = xcb_poll_for_queued_event(connection_);
  return held_event_ == nullptr;
}

bool X11Backend::Flush() {
  xcb_flush(connection_);
  return true;  // xcb sends it all before it returns
}

void X11Backend::Draw() {
  for (X11FormView* view : views_) view->Draw();
}

}  // namespace quelmora::x11
