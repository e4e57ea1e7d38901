// The xdg toplevel: the one shell every desktop compositor offers (GNOME's
// among them, which has no layer shell).
#include <wayland-client.h>

#include "platform/wayland/surface_role.h"
#include "xdg-shell-client-protocol.h"

namespace quelmora::wayland {
namespace {

// A size reaches the listener in two steps: the toplevel's configure event only stores it in
// width_ and height_, and the xdg_surface configure that ends the sequence reports it. Both
// listeners hold `this` as their data, so the object must stay at its address while the proxies
// live.
class ToplevelRole final : public SurfaceRole {
 public:
  ToplevelRole(xdg_wm_base* shell, wl_surface* surface, wl_output* output, const std::string& title,
               int width, int height, Listener& listener)
      : surface_(surface),
        xdg_surface_(xdg_wm_base_get_xdg_surface(shell, surface)),
        toplevel_(xdg_surface_get_toplevel(xdg_surface_)),
        listener_(listener) {
    // Static because libwayland keeps the pointer to the table, not a copy of it.
    static const xdg_surface_listener kSurfaceEvents = {
        .configure =
            [](void* data, xdg_surface* configured, std::uint32_t serial) {
              auto& role = *static_cast<ToplevelRole*>(data);
              // The acknowledgement goes first, so that a commit made inside Configured already
              // answers this serial.
              xdg_surface_ack_configure(configured, serial);
              role.listener_.Configured(role.width_, role.height_);
            },
    };
    static const xdg_toplevel_listener kToplevelEvents = {
        .configure =
            [](void* data, xdg_toplevel*, std::int32_t new_width, std::int32_t new_height,
               wl_array*) {
              auto& role = *static_cast<ToplevelRole*>(data);
              // A window keeps its own size; a fullscreen one takes the output's.
              if (role.fullscreen_) {
                role.width_ = new_width;
                role.height_ = new_height;
              }
            },
        .close =
            [](void* data, xdg_toplevel*) {
              static_cast<ToplevelRole*>(data)->listener_.CloseRequested();
            },
        .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
        .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
    };
    xdg_surface_add_listener(xdg_surface_, &kSurfaceEvents, this);
    xdg_toplevel_add_listener(toplevel_, &kToplevelEvents, this);
    xdg_toplevel_set_title(toplevel_, title.c_str());
    xdg_toplevel_set_app_id(toplevel_, "quelmora");
    // A null output means a window of the given size; otherwise that output is covered and the
    // size arguments go unused.
    fullscreen_ = output != nullptr;
    if (fullscreen_) {
      xdg_toplevel_set_fullscreen(toplevel_, output);
    } else {
      width_ = width;
      height_ = height;
      // Equal minimum and maximum tell the compositor that the window cannot be resized.
      xdg_toplevel_set_min_size(toplevel_, width, height);
      xdg_toplevel_set_max_size(toplevel_, width, height);
    }
    // This first commit, with no buffer attached, asks for the initial configure; a buffer may
    // only be attached once that has been acknowledged.
    wl_surface_commit(surface_);
  }
  ~ToplevelRole() override {
    // The protocol wants the role object gone before its xdg_surface. The wl_surface is not
    // destroyed here.
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdg_surface_);
  }

 private:
  wl_surface* surface_;
  // Declared before toplevel_, whose initializer uses it.
  xdg_surface* xdg_surface_;
  xdg_toplevel* toplevel_;
  Listener& listener_;
  bool fullscreen_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace

std::unique_ptr<SurfaceRole> Toplevel(xdg_wm_base* shell, wl_surface* surface, wl_output* output,
                                      const std::string& title, int width, int height,
                                      SurfaceRole::Listener& listener) {
  return std::make_unique<ToplevelRole>(shell, surface, output, title, width, height, listener);
}

}  // namespace quelmora::wayland
