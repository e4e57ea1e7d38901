#include "platform/x11/x11_idle_source.h"

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/descriptors.h"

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
  std::uint8_t first_event = 0;  // the SYNC extension's first
  xcb_sync_counter_t idle_time = 0;
  std::int64_t watched_ms = 0;
  // Raised when the count reaches a value, and when input sets it back
  // below one; each is one-shot, armed again by Arm.
  xcb_sync_alarm_t idle_alarm = 0;
  xcb_sync_alarm_t return_alarm = 0;
  bool idle = false;
  std::int64_t idle_at_ms = 0;  // the count the idle alarm last waited for

  ~Server() {
    if (connection == nullptr) return;
    // The server destroys a client's alarms with its connection.
    xcb_disconnect(connection);
  }

  // Makes `alarm` (made anew when 0) wait once for the count to reach
  // (`reaching`) or fall below `value`; a count already there raises it at
  // once.
  void Arm(xcb_sync_alarm_t& alarm, std::int64_t value, bool reaching) {
    xcb_sync_create_alarm_value_list_t values{};
    values.counter = idle_time;
    values.valueType = XCB_SYNC_VALUETYPE_ABSOLUTE;
    values.value = {static_cast<std::int32_t>(value >> 32), static_cast<std::uint32_t>(value)};
    values.testType =
        reaching ? XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON : XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON;
    values.delta = {0, 0};  // a comparison with no delta goes inactive once raised
    values.events = 1;
    constexpr std::uint32_t kAll = XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE |
                                   XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE | XCB_SYNC_CA_DELTA |
                                   XCB_SYNC_CA_EVENTS;
    if (alarm == 0) {
      alarm = xcb_generate_id(connection);
      xcb_sync_create_alarm_aux(connection, alarm, kAll, &values);
    } else {
      xcb_sync_change_alarm_value_list_t change{};
      change.counter = values.counter;
      change.valueType = values.valueType;
      change.value = values.value;
      change.testType = values.testType;
      change.delta = values.delta;
      change.events = values.events;
      xcb_sync_change_alarm_aux(connection, alarm, kAll, &change);
    }
  }
};

std::unique_ptr<X11IdleSource> X11IdleSource::Connect(int seconds, std::string& error) {
  auto server = std::make_unique<Server>();
  int screen_number = 0;
  server->connection = xcb_connect(nullptr, &screen_number);
  xcb_connection_t* c = server->connection;
  if (xcb_connection_has_error(c) != 0) {
    error = "cannot open the X display" + posix::OutOfDescriptorsNote();
    return nullptr;
  }
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_sync_id);
  if (extension == nullptr || extension->present == 0) {
    error = "the X server has no SYNC extension";
    return nullptr;
  }
  std::free(xcb_sync_initialize_reply(c, xcb_sync_initialize(c, 3, 1), nullptr));
  const auto counters =
      Take(xcb_sync_list_system_counters_reply(c, xcb_sync_list_system_counters(c), nullptr));
  if (counters) {
    // Each entry is a counter (4 bytes), its resolution (8), the name's
    // length (2), then the name, padded to 4 bytes. Read by hand: xcb's
    // iterator takes the entry's head as 16 bytes (its struct padded for
    // the 64-bit field) and reads every name two bytes late.
    const auto* entry = reinterpret_cast<const std::uint8_t*>(counters.get() + 1);
    const auto* end = reinterpret_cast<const std::uint8_t*>(counters.get()) + 32 +
                      std::size_t{counters->length} * 4;
    for (std::uint32_t i = 0; i < counters->counters_len && entry + 14 <= end; ++i) {
      std::uint32_t counter = 0;
      std::uint16_t length = 0;
      std::memcpy(&counter, entry, sizeof counter);
      std::memcpy(&length, entry + 12, sizeof length);
      if (entry + 14 + length > end) break;
      const std::string_view name(reinterpret_cast<const char*>(entry + 14), length);
      if (name == "IDLETIME") server->idle_time = counter;
      entry += (14 + std::size_t{length} + 3) / 4 * 4;
    }
  }
  if (server->idle_time == 0) {
    error = "the X server keeps no idle time (no IDLETIME counter)";
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    error = "the X display has no such screen";
    return nullptr;
  }
  server->root = screens.data->root;
  server->first_event = extension->first_event;
  server->watched_ms = std::int64_t{seconds} * 1000;
  server->idle_at_ms = server->watched_ms;
  server->Arm(server->idle_alarm, server->idle_at_ms, true);
  xcb_flush(c);
  return std::unique_ptr<X11IdleSource>(new X11IdleSource(std::move(server)));
}

X11IdleSource::X11IdleSource(std::unique_ptr<Server> server) : server_(std::move(server)) {}

X11IdleSource::~X11IdleSource() = default;

std::string_view X11IdleSource::name() const {
  return "the X server's idle time (SYNC's IDLETIME)";
}

int X11IdleSource::Prepare(std::vector<pollfd>& descriptors) {
  xcb_flush(server_->connection);
  descriptors.push_back(
      {.fd = xcb_get_file_descriptor(server_->connection), .events = POLLIN, .revents = 0});
  return -1;
}

bool X11IdleSource::Dispatch(std::span<const pollfd>, std::vector<idle::Presence>& changes) {
  Server& s = *server_;
  while (xcb_generic_event_t* event = xcb_poll_for_event(s.connection)) {
    if ((event->response_type & 0x7f) == s.first_event + XCB_SYNC_ALARM_NOTIFY) {
      const auto* notify = reinterpret_cast<xcb_sync_alarm_notify_event_t*>(event);
      const std::int64_t count =
          std::int64_t{notify->counter_value.hi} << 32 | notify->counter_value.lo;
      if (notify->alarm == s.idle_alarm && s.idle_alarm != 0) {
        if (!s.idle) {
          // Back below what the count had come to: input came. A count
          // already set back raises it at once.
          s.idle = true;
          s.Arm(s.return_alarm, std::max<std::int64_t>(count, 1), false);
        }
        changes.push_back(idle::Presence::kIdle);
      } else if (notify->alarm == s.return_alarm && s.idle) {
        s.idle = false;
        s.idle_at_ms = s.watched_ms;
        s.Arm(s.idle_alarm, s.idle_at_ms, true);
        changes.push_back(idle::Presence::kActive);
      }
    }
    std::free(event);
  }
  return xcb_connection_has_error(s.connection) == 0;
}

// Another whole watched time from the last kIdle, unless input comes first.
void X11IdleSource::WatchAgain() {
  Server& s = *server_;
  if (!s.idle) return;
  s.idle_at_ms += s.watched_ms;
  s.Arm(s.idle_alarm, s.idle_at_ms, true);
}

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
