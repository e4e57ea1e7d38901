#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct wl_output;
struct wl_registry;
struct wl_surface;
struct xdg_wm_base;

// What gives a surface its place on the screen: an overlay of the layer
// shell (above every window, fullscreen ones included, on one output), or an
// xdg toplevel (fullscreen on one output, or a window of its own size).
namespace quelmora::wayland {

class SurfaceRole {
 public:
  // What the compositor says of the role's surface.
  class Listener {
   public:
    // The surface may now be drawn, `width` x `height` in surface units (0:
    // the surface chooses). Acknowledged already.
    virtual void Configured(int width, int height) = 0;
    // The user asked to close the window (an xdg toplevel's close).
    virtual void CloseRequested() = 0;
    // The compositor took the surface away (a layer surface whose output
    // went); it shows nothing from now on.
    virtual void Closed() = 0;

   protected:
    ~Listener() = default;
  };
  virtual ~SurfaceRole() = default;
};

// The wlr layer shell, where the compositor offers version 3 or later and
// the build has its protocol; opaque to the rest of the backend.
class LayerShell;
// Binds the layer shell when `interface` is it; null otherwise.
LayerShell* BindLayerShell(wl_registry* registry, std::uint32_t name, const char* interface,
                           std::uint32_t version);
void DestroyLayerShell(LayerShell* shell);

// An overlay layer surface on `output` covering it whole, ignoring every
// other surface's exclusive zone; with `keyboard`, it takes the keyboard
// while it is mapped.
std::unique_ptr<SurfaceRole> OverlayOn(LayerShell* shell, wl_surface* surface, wl_output* output,
                                       bool keyboard, SurfaceRole::Listener& listener);

// An xdg toplevel titled `title`: fullscreen on `output` when it is given,
// else a window of `width` x `height` surface units that the user cannot
// resize.
std::unique_ptr<SurfaceRole> Toplevel(xdg_wm_base* shell, wl_surface* surface, wl_output* output,
                                      const std::string& title, int width, int height,
                                      SurfaceRole::Listener& listener);

}  // namespace quelmora::wayland
