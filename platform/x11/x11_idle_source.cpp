#include "platform/x11/x11_idle_source.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace quelmora::x11 {
namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &std::free);
}

}  // namespace

struct X11IdleSource::Server {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  std::uint8_t first_event = 0;  // the extension's ScreenSaverNotify
  // The server's screen-saver settings from before, given back at the end.
  xcb_get_screen_saver_reply_t before{};

  ~Server() {
    if (connection == nullptr) return;
    if (root != 0) {
      xcb_screensaver_unset_attributes(connection, root);
      xcb_set_screen_saver(connection, static_cast<std::int16_t>(before.timeout),
                           static_cast<std::int16_t>(before.interval), before.prefer_blanking,
                           before.allow_exposures);
      // A round trip, so that both have reached the server before the end.
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
  }
};

std::unique_ptr<X11IdleSource> X11IdleSource::Connect(int seconds, std::string& error) {
  auto server = std::make_unique<Server>();
  int screen_number = 0;
  server->connection = xcb_connect(nullptr, &screen_number);
  xcb_connection_t* c = server->connection;
  if (xcb_connection_has_error(c) != 0) {
    error = "cannot open the X display";
    return nullptr;
  }
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
  if (extension == nullptr || extension->present == 0) {
    error = "the X server has no MIT-SCREEN-SAVER extension";
    return nullptr;
  }
  std::free(
      xcb_screensaver_query_version_reply(c, xcb_screensaver_query_version(c, 1, 1), nullptr));
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    error = "the X display has no such screen";
    return nullptr;
  }
  const auto before = Take(xcb_get_screen_saver_reply(c, xcb_get_screen_saver(c), nullptr));
  if (!before) {
    error = "the X server does not tell its screen-saver settings";
    return nullptr;
  }
  const xcb_window_t root = screens.data->root;
  // The server's screen saver becomes an input-only window of ours: when it
  // starts, nothing shows, and the saver draws over the desktop as it would
  // without the server. Another client may hold that place already; then
  // the server blanks as it would, and the saver still starts.
  xcb_generic_error_t* refused =
      xcb_request_check(c, xcb_screensaver_set_attributes_checked(
                               c, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                               XCB_COPY_FROM_PARENT, XCB_COPY_FROM_PARENT, 0, nullptr));
  std::free(refused);
  server->before = *before;
  server->root = root;
  xcb_set_screen_saver(c, static_cast<std::int16_t>(seconds),
                       static_cast<std::int16_t>(before->interval), before->prefer_blanking,
                       before->allow_exposures);
  xcb_screensaver_select_input(c, root, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
  server->first_event = extension->first_event;
  xcb_flush(c);
  return std::unique_ptr<X11IdleSource>(new X11IdleSource(std::move(server)));
}

X11IdleSource::X11IdleSource(std::unique_ptr<Server> server) : server_(std::move(server)) {}

X11IdleSource::~X11IdleSource() = default;

std::string_view X11IdleSource::name() const {
  return "the X server's screen-saver timer (MIT-SCREEN-SAVER)";
}

int X11IdleSource::Prepare(std::vector<pollfd>& descriptors) {
  xcb_flush(server_->connection);
  descriptors.push_back(
      {.fd = xcb_get_file_descriptor(server_->connection), .events = POLLIN, .revents = 0});
  return -1;
}

bool X11IdleSource::Dispatch(std::span<const pollfd>, std::vector<idle::Presence>& changes) {
  xcb_connection_t* c = server_->connection;
  while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
    if ((event->response_type & 0x7f) == server_->first_event + XCB_SCREENSAVER_NOTIFY) {
      const auto* notify = reinterpret_cast<xcb_screensaver_notify_event_t*>(event);
      if (notify->state == XCB_SCREENSAVER_STATE_ON) changes.push_back(idle::Presence::kIdle);
      if (notify->state == XCB_SCREENSAVER_STATE_OFF) changes.push_back(idle::Presence::kActive);
    }
    std::free(event);
  }
  return xcb_connection_has_error(c) == 0;
}

// The server starts its screen saver again only after input: what the
// blocker said no to waits for the next idle period.
void X11IdleSource::WatchAgain() {}

std::string X11IdleSource::WhyNot() {
  // XScreenSaver marks its window on the root with its version.
  xcb_connection_t* c = server_->connection;
  static constexpr char kVersion[] = "_SCREENSAVER_VERSION";
  const auto atom =
      Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kVersion - 1, kVersion), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE) return {};
  const auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, server_->root), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  std::vector<xcb_get_property_cookie_t> cookies;
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    cookies.push_back(xcb_get_property(c, 0, children[i], atom->atom, XCB_ATOM_STRING, 0, 0));
  }
  bool found = false;
  for (const xcb_get_property_cookie_t cookie : cookies) {
    const auto property = Take(xcb_get_property_reply(c, cookie, nullptr));
    found = found || (property && property->type != XCB_ATOM_NONE);
  }
  return found ? "XScreenSaver runs on this display" : "";
}

}  // namespace quelmora::x11
