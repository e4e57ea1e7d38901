#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace quelmora::dbus {

// GNOME's idle monitor on the session bus (org.gnome.Mutter.IdleMonitor):
// an idle watch of the watched time, and at each idle a user-active watch.
// The session is gone when the bus closes or the monitor's name loses its
// owner (mutter ended).
class MutterIdleSource final : public idle::IdleSource {
 public:
  // Null, with `error` set, when there is no session bus or no idle monitor
  // on it. `seconds` > 0.
  static std::unique_ptr<MutterIdleSource> Connect(int seconds, std::string& error);
  ~MutterIdleSource() override;
  MutterIdleSource(const MutterIdleSource&) = delete;
  MutterIdleSource& operator=(const MutterIdleSource&) = delete;

  std::string_view name() const override;
  int Prepare(std::vector<pollfd>& descriptors) override;
  bool Dispatch(std::span<const pollfd> polled, std::vector<idle::Presence>& changes) override;
  void WatchAgain() override;

 private:
  struct Monitor;
  explicit MutterIdleSource(std::unique_ptr<Monitor> monitor);
  std::unique_ptr<Monitor> monitor_;
};

}  // namespace quelmora::dbus
