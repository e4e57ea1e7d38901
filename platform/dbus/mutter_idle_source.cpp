/*
 * Turns the signals of GNOME's idle monitor into idle and active changes for a poll loop.
 * Connect() subscribes to the signals and adds the first watch; Prepare() then hands out
 * descriptors to wait on, and Dispatch() takes the poll results, runs the signal handlers and
 * passes on what they queued. Watch ids, queue and GMainContext live in one Monitor. The thread
 * that calls Connect() acquires the context, so the later calls belong on that thread too.
 */
#include "platform/dbus/mutter_idle_source.h"

#include <utility>
#include <vector>

#include "platform/dbus/bus_calls.h"

namespace quelmora::dbus {
namespace {

constexpr char kName[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kPath[] = "/org/gnome/Mutter/IdleMonitor/Core";

}  // namespace

// The signal handlers get this object's address as their data, so it stays in one place on the
// heap and only the pointer owning it changes hands. Members are initialised in the order written:
// context needs gio, and owned needs context.
struct MutterIdleSource::Monitor {
  explicit Monitor(const GioLibrary& library) : gio(library) {}
  const GioLibrary& gio;
  // The watcher's thread's own context: the bus delivers the signals here,
  // and the watcher's sleep waits on its descriptors.
  GMainContext* context = gio.main_context_new();
  bool owned = gio.main_context_acquire(context) != FALSE;  // this thread's to iterate
  Connection connection;
  guint64 milliseconds = 0;
  // In the three ids, 0 stands for no watch.
  guint32 idle_watch = 0;    // fires at each idle period
  guint32 active_watch = 0;  // one-shot: the first input after an idle
  guint32 again_watch = 0;   // WatchAgain's, removed once fired
  std::vector<guint> subscriptions;
  gulong closed_handler = 0;
  bool gone = false;  // the bus closed or mutter left it
  // Filled by Fired() while the context dispatches, emptied by Dispatch().
  std::vector<idle::Presence> pending;
  std::vector<GPollFD> polled;
  gint priority = 0;  // of what the last Prepare found ready

  // The connection is shared and may outlive this object, so the handlers are taken off before its
  // reference is dropped. The watches are removed while there is still a connection to ask over.
  ~Monitor() {
    if (connection) {
      for (const guint subscription : subscriptions) {
        gio.connection_signal_unsubscribe(connection.get(), subscription);
      }
      if (closed_handler != 0) gio.signal_handler_disconnect(connection.get(), closed_handler);
      for (const guint32 watch : {idle_watch, active_watch, again_watch}) RemoveWatch(watch);
      connection.reset();
    }
    // What the unsubscriptions left in the context goes with it.
    while (gio.main_context_iteration(context, FALSE)) {
    }
    // GLib wants the release from the thread that acquired, so the object is to be destroyed on
    // the thread that made it.
    if (owned) gio.main_context_release(context);
    gio.main_context_unref(context);
  }

  // Returns 0 when the call fails. A fresh variant from variant_new has a floating reference,
  // which the call takes over, so `parameters` is not unreferenced here.
  guint32 AddWatch(const char* method, GVariant* parameters) {
    const Variant reply =
        CallMethod(connection.get(), kName, kPath, kName, method, parameters, "(u)");
    guint32 id = 0;
    if (reply) gio.variant_get(reply.get(), "(u)", &id);
    return id;
  }

  void RemoveWatch(guint32 id) {
    if (id == 0 || gone) return;
    CallMethod(connection.get(), kName, kPath, kName, "RemoveWatch", gio.variant_new("(u)", id),
               "()");
  }

  void Fired(guint32 id) {
    // An unset active_watch is 0 as well, so without this test an id of 0 would be reported as
    // input.
    if (id == 0) return;
    if (id == active_watch) {
      // A one-shot watch needs no removal, only its id forgotten. The again watch was counted for
      // the idle that has just ended, so it goes too.
      active_watch = 0;
      RemoveWatch(std::exchange(again_watch, 0));
      pending.push_back(idle::Presence::kActive);
      return;
    }
    if (id != idle_watch && id != again_watch) return;
    if (id == again_watch) RemoveWatch(std::exchange(again_watch, 0));
    // After WatchAgain() a second idle can come without input in between. The first idle's active
    // watch is then still waiting, and adding another would overwrite its id.
    if (active_watch == 0) active_watch = AddWatch("AddUserActiveWatch", nullptr);
    pending.push_back(idle::Presence::kIdle);
  }
};

std::unique_ptr<MutterIdleSource> MutterIdleSource::Connect(int seconds, std::string& error) {
  if (Gio() == nullptr) {
    error = "cannot load GIO for the session bus";
    return nullptr;
  }
  auto monitor = std::make_unique<Monitor>(*Gio());
  const GioLibrary& gio = monitor->gio;
  // Widened before multiplying: 3,000,000 seconds make 3,000,000,000 milliseconds, more than a
  // 32-bit int holds.
  monitor->milliseconds = static_cast<guint64>(seconds) * 1000;
  // The bus connection tells of its end in the context it was made in: the
  // process's first connection is made here, before anything else asks.
  gio.main_context_push_thread_default(monitor->context);
  monitor->connection = SessionConnection();
  GDBusConnection* connection = monitor->connection.get();
  if (connection == nullptr) {
    // The push needs its pop on this way out too, or the thread would keep a default context that
    // the monitor has given up.
    gio.main_context_pop_thread_default(monitor->context);
    error = "cannot reach the session bus";
    return nullptr;
  }
  Monitor* self = monitor.get();
  // Signals are delivered to the context that is the thread's default at subscription, hence
  // before the pop. Subscribing before the watch is added means its first signal finds a handler.
  monitor->subscriptions.push_back(gio.connection_signal_subscribe(
      connection, kName, kName, "WatchFired", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        // Stays 0 when the signal has another shape, and Fired() ignores 0.
        guint32 id = 0;
        if (Gio()->variant_is_of_type(parameters, VariantType("(u)"))) {
          Gio()->variant_get(parameters, "(u)", &id);
        }
        static_cast<Monitor*>(data)->Fired(id);
      },
      self, nullptr));
  monitor->subscriptions.push_back(gio.connection_signal_subscribe(
      connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", kName, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        const gchar* new_owner = "";
        if (Gio()->variant_is_of_type(parameters, VariantType("(sss)"))) {
          // "&s" lends text owned by `parameters`, so it is read before the handler returns;
          // nullptr skips the name and its old owner.
          Gio()->variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
        }
        if (*new_owner == '\0') static_cast<Monitor*>(data)->gone = true;
      },
      self, nullptr));
  monitor->closed_handler = gio.signal_connect_data(
      connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
        static_cast<Monitor*>(data)->gone = true;
      }),
      self, nullptr, GConnectFlags{});
  gio.main_context_pop_thread_default(monitor->context);
  // The watch itself tells whether the monitor is there.
  monitor->idle_watch =
      monitor->AddWatch("AddIdleWatch", gio.variant_new("(t)", monitor->milliseconds));
  // 0 covers every failed call, a timeout included. Returning destroys the monitor, which takes
  // the handlers off again.
  if (monitor->idle_watch == 0) {
    error = "the session has no GNOME idle monitor (org.gnome.Mutter.IdleMonitor)";
    return nullptr;
  }
  return std::unique_ptr<MutterIdleSource>(new MutterIdleSource(std::move(monitor)));
}

MutterIdleSource::MutterIdleSource(std::unique_ptr<Monitor> monitor)
    : monitor_(std::move(monitor)) {}

// Defined here because destroying monitor_ needs the complete Monitor, which the header only
// declares.
MutterIdleSource::~MutterIdleSource() = default;

std::string_view MutterIdleSource::name() const {
  return "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor)";
}

// Does the first half of a GLib main loop turn. The result is a poll timeout in milliseconds: 0
// when there is something to handle at once, -1 for no limit.
int MutterIdleSource::Prepare(std::vector<pollfd>& descriptors) {
  const GioLibrary& gio = monitor_->gio;
  GMainContext* context = monitor_->context;
  gint& priority = monitor_->priority;
  const bool ready = gio.main_context_prepare(context, &priority) != FALSE;
  gint timeout = -1;
  std::vector<GPollFD>& polled = monitor_->polled;
  polled.resize(4);
  // Query tells how many entries it needs even when they do not fit. With 6 needed and room for 4,
  // the vector grows to 6 and the query is repeated; with 2 needed it shrinks to 2.
  for (;;) {
    const gint needed = gio.main_context_query(context, priority, &timeout, polled.data(),
                                               static_cast<gint>(polled.size()));
    if (needed <= static_cast<gint>(polled.size())) {
      polled.resize(static_cast<std::size_t>(needed));
      break;
    }
    polled.resize(static_cast<std::size_t>(needed));
  }
  for (const GPollFD& fd : polled) {
    descriptors.push_back({.fd = fd.fd, .events = static_cast<short>(fd.events), .revents = 0});
  }
  return ready || !monitor_->pending.empty() ? 0 : timeout;
}

// `polled` must hold this source's descriptors in the order Prepare() appended them, since results
// are matched by index.
bool MutterIdleSource::Dispatch(std::span<const pollfd> polled,
                                std::vector<idle::Presence>& changes) {
  const GioLibrary& gio = monitor_->gio;
  std::vector<GPollFD>& fds = monitor_->polled;
  for (std::size_t i = 0; i < fds.size() && i < polled.size(); ++i) {
    fds[i].revents = static_cast<gushort>(polled[i].revents);
  }
  GMainContext* context = monitor_->context;
  // Second half of the turn: check finds the ready sources from the results, and dispatch runs
  // their handlers, which queue into pending.
  if (gio.main_context_check(context, monitor_->priority, fds.data(),
                             static_cast<gint>(fds.size())) != FALSE) {
    gio.main_context_dispatch(context);
  }
  changes.insert(changes.end(), monitor_->pending.begin(), monitor_->pending.end());
  monitor_->pending.clear();
  // The connection is asked directly as well, as its "closed" signal may still be waiting in the
  // context.
  return !monitor_->gone && gio.connection_is_closed(monitor_->connection.get()) == FALSE;
}

void MutterIdleSource::WatchAgain() {
  Monitor& monitor = *monitor_;
  const GioLibrary& gio = monitor.gio;
  monitor.RemoveWatch(std::exchange(monitor.again_watch, 0));
  const Variant reply =
      CallMethod(monitor.connection.get(), kName, kPath, kName, "GetIdletime", nullptr, "(t)");
  guint64 idle = 0;
  if (reply) gio.variant_get(reply.get(), "(t)", &idle);
  // Mutter counts from the last input, so the time already idle is added. With 300,000 ms watched
  // and 420,000 ms idle, the watch is set at 720,000 and fires 300,000 ms from now.
  monitor.again_watch =
      monitor.AddWatch("AddIdleWatch", gio.variant_new("(t)", idle + monitor.milliseconds));
}

}  // namespace quelmora::dbus
