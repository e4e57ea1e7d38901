#pragma once

#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace quelmora::dbus {

// Whether the session has a bus to ask, without starting one: an address in
// the environment, or the bus socket in $XDG_RUNTIME_DIR. (GIO would
// otherwise launch a bus of its own for an X display.)
bool SessionBusReachable();

// What of the session keeps a saver from starting, asked over the session
// bus when the user goes idle: a GNOME or KDE lock screen showing, and an
// application's idle inhibitor held with GNOME's session manager (which
// GNOME's idle monitor does not heed itself). Services that are not running
// are not started.
class SessionBlockers final : public idle::IdleBlocker {
 public:
  // Null, with `error` set, when the bus cannot be reached.
  static std::unique_ptr<SessionBlockers> Connect(std::string& error);
  ~SessionBlockers() override;
  SessionBlockers(const SessionBlockers&) = delete;
  SessionBlockers& operator=(const SessionBlockers&) = delete;

  std::string WhyNot() override;

 private:
  struct Bus;
  explicit SessionBlockers(std::unique_ptr<Bus> bus);
  std::unique_ptr<Bus> bus_;
};

}  // namespace quelmora::dbus
