// The layer shell's overlay, for compositors that offer it (wlroots ones,
// KDE Plasma): above fullscreen windows, with the keyboard exclusively.
#include <wayland-client.h>

#include "platform/wayland/surface_role.h"
// The protocol names a request's argument `namespace`, a word of C++'s.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace quelmora::wayland {
namespace {

// Version 3 has the exclusive keyboard and the explicit destroy we rely on.
constexpr std::uint32_t kLeastVersion = 3;

// Passes a layer surface's configure and closed events on to the listener, which must outlive it.
// The object's own address is the callback data, so it has to stay where it was built.
class Overlay final : public SurfaceRole {
 public:
  Overlay(zwlr_layer_shell_v1* shell, wl_surface* surface, wl_output* output, bool keyboard,
          Listener& listener)
      : surface_(surface),
        layer_(zwlr_layer_shell_v1_get_layer_surface(
            shell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "quelmora")),
        listener_(listener) {
    // Static because libwayland keeps the pointer to the table, not a copy.
    static const zwlr_layer_surface_v1_listener kEvents = {
        .configure =
            [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
               std::uint32_t height) {
              // Acknowledged before the listener hears of it, because the listener may draw and
              // commit at once, and the protocol wants the acknowledgement before that commit.
              zwlr_layer_surface_v1_ack_configure(layer, serial);
              static_cast<Overlay*>(data)->listener_.Configured(static_cast<int>(width),
                                                                static_cast<int>(height));
            },
        .closed = [](void* data,
                     zwlr_layer_surface_v1*) { static_cast<Overlay*>(data)->listener_.Closed(); },
    };
    zwlr_layer_surface_v1_add_listener(layer_, &kEvents, this);
    // No size is ever set, which the protocol allows only for a surface anchored to opposite
    // edges; the compositor then picks the width and height and sends them in the configure.
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // With -1 the surface extends under panels that reserve space; 0 would have it moved clear of
    // them.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, keyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                         : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // The first commit, with no buffer, asks for the configure.
    wl_surface_commit(surface_);
  }
  // Only the role object goes; the wl_surface came from the caller and is left to it.
  ~Overlay() override { zwlr_layer_surface_v1_destroy(layer_); }

 private:
  wl_surface* surface_;
  zwlr_layer_surface_v1* layer_;
  Listener& listener_;
};

}  // namespace

class LayerShell {
 public:
  zwlr_layer_shell_v1* shell;
};

// Meant to be tried on each global the registry announces. It binds version 3 even where more is
// offered, so events of later versions, which kEvents has no handlers for, are not sent. The
// result is released with DestroyLayerShell.
LayerShell* BindLayerShell(wl_registry* registry, std::uint32_t name, const char* interface,
                           std::uint32_t version) {
  if (std::string_view(interface) != zwlr_layer_shell_v1_interface.name ||
      version < kLeastVersion) {
    return nullptr;
  }
  return new LayerShell{static_cast<zwlr_layer_shell_v1*>(
      wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, kLeastVersion))};
}

void DestroyLayerShell(LayerShell* shell) {
  // Null is what BindLayerShell returns for no match, so its result can be passed here unchecked.
  if (shell == nullptr) return;
  zwlr_layer_shell_v1_destroy(shell->shell);
  delete shell;
}

// Unlike DestroyLayerShell, this needs a shell that is not null.
std::unique_ptr<SurfaceRole> OverlayOn(LayerShell* shell, wl_surface* surface, wl_output* output,
                                       bool keyboard, SurfaceRole::Listener& listener) {
  return std::make_unique<Overlay>(shell->shell, surface, output, keyboard, listener);
}

}  // namespace quelmora::wayland
