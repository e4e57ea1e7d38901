// A build without the layer shell's protocol: every surface is an xdg one.
#include "platform/wayland/surface_role.h"

namespace quelmora::wayland {

class LayerShell {};

LayerShell* BindLayerShell(wl_registry*, std::uint32_t, const char*, std::uint32_t) {
  return nullptr;
}

void DestroyLayerShell(LayerShell*) {}

std::unique_ptr<SurfaceRole> OverlayOn(LayerShell*, wl_surface*, wl_output*, bool,
                                       SurfaceRole::Listener&) {
  return nullptr;  // never called: there is no shell to ask
}

}  // namespace quelmora::wayland
