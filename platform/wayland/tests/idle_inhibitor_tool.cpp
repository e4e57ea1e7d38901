// quelmora-idle-inhibitor: the end-to-end tests' application that asks for
// no idleness, as a video player does: a small window of its own with an
// idle inhibitor on it. Answers "ready" once the compositor has shown the
// window, and holds until its input ends.
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "platform/wayland/shm_buffer.h"
#include "xdg-shell-client-protocol.h"

namespace {

// What the event callbacks leave for main: Global fills in the pointers, and the surface's
// configure handler sets the flag.
struct Globals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zwp_idle_inhibit_manager_v1* inhibit_manager = nullptr;
  bool configured = false;
};

// Called once for each interface the compositor announces. Those not wanted are passed over, and a
// pointer still null after the roundtrip means the compositor lacks that interface.
void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  const auto bind = [&](const wl_interface& wanted, std::uint32_t version) {
    return wl_registry_bind(registry, name, &wanted, version);
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    globals->compositor = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    globals->shm = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    globals->wm_base = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 1));
  } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
    globals->inhibit_manager =
        static_cast<zwp_idle_inhibit_manager_v1*>(bind(zwp_idle_inhibit_manager_v1_interface, 1));
  }
}

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const char* why) {
  std::fprintf(stderr, "quelmora-idle-inhibitor: %s\n", why);
  return 1;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return Fail("cannot connect to the compositor");
  Globals globals;
  static const wl_registry_listener kRegistry = {
      .global = Global, .global_remove = [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &globals);
  // Returns only after the compositor has answered, by which time its announcements have gone
  // through Global.
  wl_display_roundtrip(display);
  if (globals.compositor == nullptr || globals.shm == nullptr || globals.wm_base == nullptr ||
      globals.inhibit_manager == nullptr) {
    return Fail("the compositor offers no idle inhibitor");
  }
  // A client that leaves pings unanswered may be treated as hung, so each gets its pong from
  // whichever dispatch reads it.
  static const xdg_wm_base_listener kPing = {
      .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) {
        xdg_wm_base_pong(base, serial);
      }};
  xdg_wm_base_add_listener(globals.wm_base, &kPing, nullptr);

  wl_surface* surface = wl_compositor_create_surface(globals.compositor);
  xdg_surface* role = xdg_wm_base_get_xdg_surface(globals.wm_base, surface);
  static const xdg_surface_listener kConfigure = {
      .configure = [](void* data, xdg_surface* configured, std::uint32_t serial) {
        xdg_surface_ack_configure(configured, serial);
        static_cast<Globals*>(data)->configured = true;
      }};
  xdg_surface_add_listener(role, &kConfigure, &globals);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(role);
  xdg_toplevel_set_title(toplevel, "quelmora-idle-inhibitor");
  // This commit has no buffer on purpose: xdg-shell makes it an error to attach one before the
  // first configure has been acknowledged.
  wl_surface_commit(surface);
  while (!globals.configured) {
    // Blocks until events arrive. Other events may come first, hence the loop on the flag.
    if (wl_display_dispatch(display) < 0) return Fail("the compositor closed the connection");
  }
  // The destructor makes Wayland calls, so the pointer is reset by hand before the disconnect;
  // left to the end of main, it would run after it.
  std::unique_ptr<quelmora::wayland::ShmBuffer> buffer =
      quelmora::wayland::ShmBuffer::Make(globals.shm, 64, 64);
  if (!buffer) return Fail("no memory for the window");
  // Opaque white: every byte is 0xff, alpha included.
  for (int i = 0; i < 64 * 64; ++i) buffer->pixels()[i] = 0xff'ff'ff'ffU;
  wl_surface_attach(surface, buffer->buffer(), 0, 0);
  wl_surface_damage(surface, 0, 0, 64, 64);
  // The inhibitor's pointer isn't kept, as it is to last as long as the connection. It works
  // through the surface, and counts only while that is visible.
  zwp_idle_inhibit_manager_v1_create_inhibitor(globals.inhibit_manager, surface);
  wl_surface_commit(surface);
  // Waits until the compositor has handled the commit and reports any protocol error it raised, so
  // "ready" is not printed too early.
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor closed the connection");
  // std::endl flushes; without that the word could sit in the buffer of a pipe while the loop
  // below waits.
  std::cout << "ready" << std::endl;
  // The compositor's pings are answered while the test holds the inhibitor,
  // until the test closes this program's input.
  for (;;) {
    pollfd waits[] = {{.fd = 0, .events = POLLIN, .revents = 0},
                      {.fd = wl_display_get_fd(display), .events = POLLIN, .revents = 0}};
    // Pongs queued by the last dispatch go out here, since poll itself sends nothing and may wait
    // forever.
    wl_display_flush(display);
    // An interrupted wait is simply begun again.
    if (::poll(waits, 2, -1) < 0) continue;
    // Any flag counts, not just POLLIN, so a hangup also reaches dispatch, which then fails and
    // ends the loop.
    if (waits[1].revents != 0 && wl_display_dispatch(display) < 0) break;
    char input[256];
    // Whatever is read is thrown away; only end of input (0) or an error (-1) matters.
    if (waits[0].revents != 0 && ::read(0, input, sizeof input) <= 0) break;
  }
  // Everything of the connection goes before the connection itself.
  buffer.reset();
  xdg_toplevel_destroy(toplevel);
  // Closing the connection makes the compositor drop what was not destroyed by hand, the inhibitor
  // and the surface among it.
  wl_display_disconnect(display);
  return 0;
}
