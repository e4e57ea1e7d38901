/*
 * Tells when the user goes idle and comes back, as the Wayland compositor reports it over a
 * connection of its own. Connect opens the connection, binds the globals it needs and makes the
 * first notification. From then on each round is Prepare, a poll, then Dispatch, in that order,
 * because Prepare announces a read that Dispatch has to carry out or cancel. The listeners call
 * nobody: they append to pending_, which Dispatch hands over and empties. WatchAgain adds a second
 * notification beside the first, and Dispatch drops it once a return is seen.
 */
#include "platform/wayland/wayland_idle_source.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1-client-protocol.h"
#include "platform/posix/descriptors.h"
#include "platform/wayland/display_name.h"
#include "platform/wayland/kde_idle.h"

namespace quelmora::wayland {
namespace {

// Each notification's listener data is the source's list of what came.
void Note(void* data, idle::Presence change) {
  // The address is that of the source's pending_. It stays good because the source can be neither
  // copied nor moved, and its destructor destroys the notifications before its members go.
  static_cast<std::vector<idle::Presence>*>(data)->push_back(change);
}

const ext_idle_notification_v1_listener kNotificationEvents = {
    .idled = [](void* data, ext_idle_notification_v1*) { Note(data, idle::Presence::kIdle); },
    .resumed = [](void* data, ext_idle_notification_v1*) { Note(data, idle::Presence::kActive); },
};

// A notification made after a refused start: the return is the first one's
// to tell.
const ext_idle_notification_v1_listener kAgainEvents = {
    .idled = [](void* data, ext_idle_notification_v1*) { Note(data, idle::Presence::kIdle); },
    .resumed = [](void*, ext_idle_notification_v1*) {},
};

}  // namespace

std::unique_ptr<WaylandIdleSource> WaylandIdleSource::Connect(int seconds, std::string& error,
                                                              bool* answered) {
  if (answered != nullptr) *answered = false;
  std::unique_ptr<WaylandIdleSource> source(new WaylandIdleSource(seconds));
  const char* named = std::getenv("WAYLAND_DISPLAY");
  // An unset WAYLAND_DISPLAY is checked as "wayland-0", the name libwayland itself falls back to
  // when it is given null below.
  if (const std::string why = UnusableDisplayName(named != nullptr ? named : "wayland-0",
                                                  std::getenv("XDG_RUNTIME_DIR"));
      !why.empty()) {
    error = "cannot connect to the Wayland compositor (" + why + ")";
    return nullptr;
  }
  source->display_ = wl_display_connect(nullptr);
  if (source->display_ == nullptr) {
    error = "cannot connect to the Wayland compositor" + posix::OutOfDescriptorsNote();
    return nullptr;
  }
  // Set before the globals are looked at, so a compositor without a seat or an idle protocol still
  // counts as having answered.
  if (answered != nullptr) *answered = true;
  static const wl_registry_listener kRegistryEvents = {
      .global =
          [](void* data, wl_registry*, std::uint32_t name, const char* interface,
             std::uint32_t version) {
            static_cast<WaylandIdleSource*>(data)->Bind(name, interface, version);
          },
      .global_remove = [](void*, wl_registry*, std::uint32_t) {},
  };
  source->registry_ = wl_display_get_registry(source->display_);
  wl_registry_add_listener(source->registry_, &kRegistryEvents, source.get());
  // Blocks until the compositor has answered the registry request, so Bind has seen the globals it
  // announced and the checks below can judge by the members.
  if (wl_display_roundtrip(source->display_) < 0) {
    error = "the Wayland compositor closed the connection";
    return nullptr;
  }
  if (source->notifier_ == nullptr && source->kde_idle_ == nullptr) {
    error = "the Wayland compositor offers no idle notifications";
    return nullptr;
  }
  if (source->seat_ == nullptr) {
    error = "the Wayland compositor has no seat";
    return nullptr;
  }
  // Of the two, the newer alone.
  if (source->notifier_ != nullptr && source->kde_idle_ != nullptr) {
    // Settled only after the round trip, as the two globals may be announced in either order. The
    // null keeps the destructor from destroying it again.
    DestroyKdeIdle(source->kde_idle_);
    source->kde_idle_ = nullptr;
  }
  source->Watch(source->watch_, true);
  return source;
}

// The upper bound keeps the product within 32 bits: 4,000,000 s gives 4,000,000,000 ms, below
// 4,294,967,295. Zero or a negative number becomes 1 s.
WaylandIdleSource::WaylandIdleSource(int seconds)
    : milliseconds_(static_cast<std::uint32_t>(std::clamp(seconds, 1, 4'000'000)) * 1000U) {}

// Also cleans up after a Connect that failed halfway, hence the null checks. The proxies have to
// go before the disconnect, which frees the display they belong to.
WaylandIdleSource::~WaylandIdleSource() {
  if (display_ == nullptr) return;
  if (reading_) wl_display_cancel_read(display_);
  Unwatch(again_);
  Unwatch(watch_);
  if (notifier_ != nullptr) ext_idle_notifier_v1_destroy(notifier_);
  if (kde_idle_ != nullptr) DestroyKdeIdle(kde_idle_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

bool WaylandIdleSource::Bind(std::uint32_t name, const char* interface, std::uint32_t version) {
  const auto bind = [&](const wl_interface& wanted) {
    // Asks for version 1 even where the compositor offers, say, 9.
    return wl_registry_bind(registry_, name, &wanted, std::min<std::uint32_t>(version, 1));
  };
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat_ == nullptr) {
    seat_ = static_cast<wl_seat*>(bind(wl_seat_interface));
  } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    notifier_ = static_cast<ext_idle_notifier_v1*>(bind(ext_idle_notifier_v1_interface));
  } else if (KdeIdle* kde = BindKdeIdle(registry_, name, interface)) {
    if (kde_idle_ != nullptr) DestroyKdeIdle(kde_idle_);
    kde_idle_ = kde;
  } else {
    return false;
  }
  return true;
}

// Needs seat_ and one of the two protocols, which Connect has made sure of.
void WaylandIdleSource::Watch(Notification& notification, bool tells_return) {
  Unwatch(notification);
  if (notifier_ != nullptr) {
    notification.ext = ext_idle_notifier_v1_get_idle_notification(notifier_, milliseconds_, seat_);
    ext_idle_notification_v1_add_listener(
        notification.ext, tells_return ? &kNotificationEvents : &kAgainEvents, &pending_);
  } else {
    notification.kde = WatchKdeIdle(kde_idle_, seat_, milliseconds_, tells_return, &pending_);
  }
}

void WaylandIdleSource::Unwatch(Notification& notification) {
  if (notification.ext != nullptr) ext_idle_notification_v1_destroy(notification.ext);
  if (notification.kde != nullptr) ReleaseKdeIdleTimeout(notification.kde);
  notification = {};
}

std::string_view WaylandIdleSource::name() const {
  return notifier_ != nullptr ? "the compositor's idle notifications (ext_idle_notifier_v1)"
                              : "the compositor's idle notifications (org_kde_kwin_idle)";
}

int WaylandIdleSource::Prepare(std::vector<pollfd>& descriptors) {
  // libwayland refuses to announce a read while events are still queued, so they are dispatched
  // until it agrees. That may already fill pending_, in which case the return is 0 and the poll
  // should not wait.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return 0;  // Dispatch tells
  }
  reading_ = true;
  // What cannot be sent now goes when the socket takes it.
  const bool unsent = wl_display_flush(display_) < 0 && errno == EAGAIN;
  // POLLOUT is asked for only when the flush left something over, since a socket with room would
  // otherwise end every poll at once. The next Prepare flushes the rest.
  descriptors.push_back({.fd = wl_display_get_fd(display_),
                         .events = static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)),
                         .revents = 0});
  return pending_.empty() ? -1 : 0;
}

bool WaylandIdleSource::Dispatch(std::span<const pollfd> polled,
                                 std::vector<idle::Presence>& changes) {
  if (reading_) {
    reading_ = false;
    // An announced read must end in exactly one of reading or cancelling. The first entry is taken
    // to be the descriptor Prepare added.
    if (!polled.empty() && (polled[0].revents & POLLIN) != 0) {
      if (wl_display_read_events(display_) < 0) return false;
    } else {
      wl_display_cancel_read(display_);
    }
    // With POLLIN also set, the last events were read above and are still dispatched; a hangup
    // alone means the connection is over.
    if (!polled.empty() && (polled[0].revents & (POLLERR | POLLHUP)) != 0 &&
        (polled[0].revents & POLLIN) == 0) {
      return false;
    }
  }
  if (wl_display_dispatch_pending(display_) < 0) return false;
  // Back from idleness: what was watched once more is moot.
  if (std::find(pending_.begin(), pending_.end(), idle::Presence::kActive) != pending_.end()) {
    Unwatch(again_);
  }
  changes.insert(changes.end(), pending_.begin(), pending_.end());
  pending_.clear();
  return wl_display_get_error(display_) == 0;
}

// Calling this again replaces the earlier second notification and starts its time over, so there
// are never more than two.
void WaylandIdleSource::WatchAgain() {
  // A new notification counts its time from when it is made; the first
  // one stays, to tell the return (a new one that has not idled tells none).
  Watch(again_, false);
}

}  // namespace quelmora::wayland
