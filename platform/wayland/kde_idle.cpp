/*
 * Wraps the KDE idle protocol behind opaque pointer types, which are cast back to the generated
 * ones at each call. A bound manager creates timeouts on a seat, and their events append presence
 * changes to a vector the caller owns.
 */
#include "platform/wayland/kde_idle.h"

#include <wayland-client.h>

#include <cstring>

#include "kde-idle-client-protocol.h"

namespace quelmora::wayland {
namespace {

void Note(void* data, idle::Presence change) {
  static_cast<std::vector<idle::Presence>*>(data)->push_back(change);
}

// The listener tables are static because libwayland keeps the pointer to them, not a copy.
const org_kde_kwin_idle_timeout_listener kTimeoutEvents = {
    .idle = [](void* data, org_kde_kwin_idle_timeout*) { Note(data, idle::Presence::kIdle); },
    .resumed = [](void* data, org_kde_kwin_idle_timeout*) { Note(data, idle::Presence::kActive); },
};

// Made after a refused start: the return is the first timeout's to tell.
const org_kde_kwin_idle_timeout_listener kAgainEvents = {
    .idle = [](void* data, org_kde_kwin_idle_timeout*) { Note(data, idle::Presence::kIdle); },
    .resumed = [](void*, org_kde_kwin_idle_timeout*) {},
};

}  // namespace

KdeIdle* BindKdeIdle(wl_registry* registry, std::uint32_t name, const char* interface) {
  // The registry announces every global by name, so others are turned away here; the bind asks for
  // version 1.
  if (std::strcmp(interface, org_kde_kwin_idle_interface.name) != 0) return nullptr;
  return reinterpret_cast<KdeIdle*>(
      wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
}

void DestroyKdeIdle(KdeIdle* idle) {
  org_kde_kwin_idle_destroy(reinterpret_cast<org_kde_kwin_idle*>(idle));
}

// The changes vector is handed to the listener as its data, so it must outlive the timeout's event
// delivery.
KdeIdleTimeout* WatchKdeIdle(KdeIdle* idle, wl_seat* seat, std::uint32_t milliseconds,
                             bool tells_return, std::vector<idle::Presence>* changes) {
  org_kde_kwin_idle_timeout* timeout = org_kde_kwin_idle_get_idle_timeout(
      reinterpret_cast<org_kde_kwin_idle*>(idle), seat, milliseconds);
  org_kde_kwin_idle_timeout_add_listener(timeout, tells_return ? &kTimeoutEvents : &kAgainEvents,
                                         changes);
  return reinterpret_cast<KdeIdleTimeout*>(timeout);
}

void ReleaseKdeIdleTimeout(KdeIdleTimeout* timeout) {
  org_kde_kwin_idle_timeout_release(reinterpret_cast<org_kde_kwin_idle_timeout*>(timeout));
}

}  // namespace quelmora::wayland
