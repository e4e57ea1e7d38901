/*
 * Makes the shared session bus connection and the blocking method calls over it, and uses both to
 * find out whether something in the session speaks against starting a saver.
 * SessionBlockers::Connect() takes a connection and keeps it; each WhyNot() then asks the lock
 * screens and the session manager afresh. Errors from GIO are freed here and reach callers only as
 * null results.
 */
#include "platform/dbus/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/dbus/bus_calls.h"

namespace quelmora::dbus {

bool SessionBusReachable() {
  // A set address is believed without trying it; connecting may still fail.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat bus = {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

Connection SessionConnection() {
  // The bus test comes first, so that without a bus GIO is not even loaded.
  if (!SessionBusReachable() || Gio() == nullptr) return nullptr;
  const GioLibrary& gio = *Gio();
  GError* error = nullptr;
  // Every caller gets a reference of its own to the same connection, and Connection drops just
  // that one.
  Connection connection(gio.bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (error != nullptr) gio.error_free(error);
  if (connection) gio.connection_set_exit_on_close(connection.get(), FALSE);
  return connection;
}

Variant CallMethod(GDBusConnection* connection, const char* name, const char* path,
                   const char* interface, const char* method, GVariant* parameters,
                   const char* reply_type) {
  // Gio() is not tested because a connection can only have come from a loaded library.
  const GioLibrary& gio = *Gio();
  GError* error = nullptr;
  // The call takes over a floating `parameters`. An answer of another type than `reply_type`
  // counts as an error, so callers can unpack a non-null reply without checking its type.
  GVariant* reply = gio.connection_call_sync(
      connection, name, path, interface, method, parameters, VariantType(reply_type),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
  if (error != nullptr) gio.error_free(error);
  return Variant(reply);
}

struct SessionBlockers::Bus {
  Connection connection;
};

std::unique_ptr<SessionBlockers> SessionBlockers::Connect(std::string& error) {
  auto bus = std::make_unique<Bus>();
  bus->connection = SessionConnection();
  if (!bus->connection) {
    error = "cannot reach the session bus";
    return nullptr;
  }
  return std::unique_ptr<SessionBlockers>(new SessionBlockers(std::move(bus)));
}

SessionBlockers::SessionBlockers(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}

SessionBlockers::~SessionBlockers() = default;

// An empty text means nothing was found. The calls run one after another, so with three services
// that do not answer this can block for about six seconds.
std::string SessionBlockers::WhyNot() {
  GDBusConnection* connection = bus_->connection.get();
  const GioLibrary& gio = *Gio();
  const auto answers_true = [&gio](const Variant& reply) {
    // A gboolean, not a bool, as variant_get writes an int-sized value for "b". It stays FALSE
    // without a reply, so a service that is not running blocks nothing.
    gboolean value = FALSE;
    if (reply) gio.variant_get(reply.get(), "(b)", &value);
    return value != FALSE;
  };
  // GNOME Shell's and KDE's lock screens.
  struct LockScreen {
    const char* name;  // its interface's too
    const char* path;
  };
  // The first lock screen that says yes ends the search, and the rest is not asked.
  for (const LockScreen screen : {LockScreen{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
                                  LockScreen{"org.freedesktop.ScreenSaver", "/ScreenSaver"}}) {
    if (answers_true(CallMethod(connection, screen.name, screen.path, screen.name, "GetActive",
                                nullptr, "(b)"))) {
      return "the screen is locked";
    }
  }
  // 8: inhibited idleness, as a video player or a presentation asks.
  constexpr guint32 kIdleInhibited = 8;
  if (answers_true(CallMethod(connection, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                              "org.gnome.SessionManager", "IsInhibited",
                              gio.variant_new("(u)", kIdleInhibited), "(b)"))) {
    return "an application asks the session for no idleness";
  }
  return {};
}

}  // namespace quelmora::dbus
