// A build without KDE's idle protocol: nothing binds it, so nothing else
// here is ever called.
#include "platform/wayland/kde_idle.h"

namespace quelmora::wayland {

KdeIdle* BindKdeIdle(wl_registry*, std::uint32_t, const char*) { return nullptr; }
void DestroyKdeIdle(KdeIdle*) {}
KdeIdleTimeout* WatchKdeIdle(KdeIdle*, wl_seat*, std::uint32_t, bool,
                             std::vector<idle::Presence>*) {
  return nullptr;
}
void ReleaseKdeIdleTimeout(KdeIdleTimeout*) {}

}  // namespace quelmora::wayland
