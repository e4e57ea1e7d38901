#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

struct ext_idle_notification_v1;
struct ext_idle_notifier_v1;
struct wl_display;
struct wl_registry;
struct wl_seat;

namespace quelmora::wayland {

struct KdeIdle;
struct KdeIdleTimeout;

// The compositor's idle notifications for its first seat: ext_idle_notifier_v1
// where offered (KWin), else KDE's older org_kde_kwin_idle (sway 1.7) where
// the build has it (platform/wayland/kde_idle.h).
// Compositors heed applications' idle inhibitors in both.
class WaylandIdleSource final : public idle::IdleSource {
 public:
  // Null, with `error` set, when no compositor answers on $WAYLAND_DISPLAY
  // or it offers neither protocol or no seat; `*answered` (when given) says
  // whether a compositor took the connection. `seconds` > 0.
  static std::unique_ptr<WaylandIdleSource> Connect(int seconds, std::string& error,
                                                    bool* answered = nullptr);
  ~WaylandIdleSource() override;
  WaylandIdleSource(const WaylandIdleSource&) = delete;
  WaylandIdleSource& operator=(const WaylandIdleSource&) = delete;

  std::string_view name() const override;
  int Prepare(std::vector<pollfd>& descriptors) override;
  bool Dispatch(std::span<const pollfd> polled, std::vector<idle::Presence>& changes) override;
  void WatchAgain() override;

 private:
  explicit WaylandIdleSource(int seconds);
  bool Bind(std::uint32_t name, const char* interface, std::uint32_t version);
  // A notification of either protocol, whichever the compositor offers.
  struct Notification {
    ext_idle_notification_v1* ext = nullptr;
    KdeIdleTimeout* kde = nullptr;
  };
  // Makes `notification` anew, telling idleness, and the return from it
  // when `tells_return`.
  void Watch(Notification& notification, bool tells_return);
  static void Unwatch(Notification& notification);

  std::uint32_t milliseconds_;  // the watched time
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* notifier_ = nullptr;
  KdeIdle* kde_idle_ = nullptr;
  // The notification that tells idleness and the return from it; and,
  // after a refused start, one made then that tells idleness alone, so
  // that the first still tells the return.
  Notification watch_;
  Notification again_;
  bool reading_ = false;                 // Prepare began a read that Dispatch ends
  std::vector<idle::Presence> pending_;  // what came while preparing
};

}  // namespace quelmora::wayland
