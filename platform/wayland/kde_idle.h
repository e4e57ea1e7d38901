#pragma once

#include <cstdint>
#include <vector>

#include "platform/idle/idle_source.h"

struct wl_registry;
struct wl_seat;

// KDE's older idle protocol (org_kde_kwin_idle), which sway 1.7 offers
// alone, where the build has its protocol (plasma-wayland-protocols);
// opaque to the rest of the backend. Without it, nothing binds.
namespace quelmora::wayland {

struct KdeIdle;
struct KdeIdleTimeout;

// Binds the protocol when `interface` is it; null otherwise.
KdeIdle* BindKdeIdle(wl_registry* registry, std::uint32_t name, const char* interface);
void DestroyKdeIdle(KdeIdle* idle);
// A timeout of `milliseconds` on `seat` that adds to `changes` when the
// seat idles, and when it is back if `tells_return`.
KdeIdleTimeout* WatchKdeIdle(KdeIdle* idle, wl_seat* seat, std::uint32_t milliseconds,
                             bool tells_return, std::vector<idle::Presence>* changes);
void ReleaseKdeIdleTimeout(KdeIdleTimeout* timeout);

}  // namespace quelmora::wayland
