// The floor of the Wayland benchmark: the saver's frames shown by the least
// an honest Wayland client does, and nothing else. It replays a simulated
// journal of the saver (quelmora-sim on the same screen) on one full-screen
// surface (a wlr layer-shell overlay where offered, else a fullscreen
// xdg_toplevel): an opaque background scaled by wp_viewporter and a
// subsurface per picture. The pictures at their natural size share one
// buffer of it, cropped to the part each shows: a move is a subsurface's new
// place, and nothing is drawn. The stretched one's buffers are made once, at
// the largest part of it the screen ever shows, from one pool mapped once,
// and cropped to what it shows now; only a new size or a new part shown is
// drawn again, nearest-pixel as the saver does. The
// picture is 32 x 32 with an alpha channel like the built-in one, or with
// SIDE an opaque SIDE x SIDE pattern in an opaque format. At scale 1 only.
// Ends on SIGTERM or when the journal does.
//
// usage: quelmora-floor-wayland JOURNAL TWIPS_PER_PIXEL [SIDE]
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "bench/counting_malloc.h"
#include "bench/floor_journal.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#ifdef QUELMORA_FLOOR_LAYER_SHELL
// The protocol names a request's argument `namespace`, a word of C++'s.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#endif

namespace {

using quelmora::bench::FloorRect;

volatile std::sig_atomic_t stop = 0;
std::size_t At(int value) { return static_cast<std::size_t>(value); }
constexpr int kSlots = 10;
constexpr int kBuffersPerSlot = 3;

struct Globals {
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
  wp_viewporter* viewporter = nullptr;
  xdg_wm_base* wm_base = nullptr;
#ifdef QUELMORA_FLOOR_LAYER_SHELL
  zwlr_layer_shell_v1* layer_shell = nullptr;
#endif
  int width = 0, height = 0;
  bool configured = false;
};

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t version) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, version));
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
  auto& g = *static_cast<Globals*>(data);
  const std::string_view is = interface;
  if (is == wl_compositor_interface.name) {
    g.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, 4);
  } else if (is == wl_subcompositor_interface.name) {
    g.subcompositor = Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, 1);
  } else if (is == wl_shm_interface.name) {
    g.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, 1);
  } else if (is == wp_viewporter_interface.name) {
    g.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, 1);
  } else if (is == xdg_wm_base_interface.name) {
    g.wm_base = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, 1);
#ifdef QUELMORA_FLOOR_LAYER_SHELL
  } else if (is == zwlr_layer_shell_v1_interface.name) {
    g.layer_shell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, 1);
#endif
  }
}

// Memory shared with the compositor, mapped once.
struct Pool {
  std::uint32_t* pixels = nullptr;
  wl_shm_pool* pool = nullptr;
  std::size_t bytes = 0;
};

Pool MakePool(wl_shm* shm, std::size_t bytes) {
  Pool made;
  const int fd = ::memfd_create("quelmora-floor", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) std::exit(1);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) std::exit(1);
  made.pixels = static_cast<std::uint32_t*>(memory);
  made.pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  made.bytes = bytes;
  ::close(fd);
  return made;
}

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;
};

struct Slot {
  wl_surface* surface = nullptr;
  wl_subsurface* subsurface = nullptr;
  wp_viewport* viewport = nullptr;
  std::array<Buffer, kBuffersPerSlot> buffers{};
  int stride = 0;       // pixels: the widest part ever shown
  FloorRect shown{};    // on screen, clipped; empty when not shown
  FloorRect picture{};  // the whole picture's rectangle then
  // At its natural size: the buffer into the shared picture it shows.
  wl_buffer* view = nullptr;
  int view_x = -1, view_y = -1;
};

// The largest part of each slot's picture that the screen shows over the run.
std::array<FloorRect, kSlots> LargestShown(const std::vector<quelmora::bench::FloorTick>& ticks,
                                           quelmora::bench::FloorFrames frames,
                                           const FloorRect& screen) {
  std::array<FloorRect, kSlots> largest{};
  std::vector<FloorRect> erase;
  std::vector<int> draw;
  for (const auto& tick : ticks) {
    frames.Apply(tick, erase, draw);
    for (int slot = 0; slot < kSlots; ++slot) {
      const FloorRect part = quelmora::bench::Clip(frames.Drawn(slot), screen);
      auto& most = largest[static_cast<std::size_t>(slot)];
      most.width = std::max(most.width, part.width);
      most.height = std::max(most.height, part.height);
    }
  }
  return largest;
}

// On stderr: the allocations a tick (libwayland's, the floor's own being
// none) after 20 of warm-up, as the saver's counter prints them.
void PrintAllocations(std::vector<long> at) {
  constexpr std::size_t kWarmUp = 20;
  if (at.size() < kWarmUp + 2) return;
  std::vector<long> each;
  for (std::size_t i = kWarmUp + 1; i < at.size(); ++i) each.push_back(at[i] - at[i - 1]);
  long total = 0;
  for (const long n : each) total += n;
  std::sort(each.begin(), each.end());
  std::fprintf(stderr, "%zu ticks after %zu of warm-up: %.2f allocations a tick (median %ld)\n",
               each.size(), kWarmUp, static_cast<double>(total) / static_cast<double>(each.size()),
               each[each.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  quelmora::bench::FloorArguments arguments;
  if (!quelmora::bench::ReadFloorArguments(argc, argv, "quelmora-floor-wayland", arguments))
    return 2;
  const int side = arguments.side;
  const bool opaque = arguments.opaque;
  const std::vector<quelmora::bench::FloorTick>& ticks = arguments.ticks;
  std::signal(SIGTERM, [](int) { stop = 1; });
  quelmora::bench::FloorFrames frames(arguments.twips_per_pixel, side);

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return 1;
  Globals g;
  static const wl_registry_listener kRegistry = {.global = OnGlobal,
                                                 .global_remove = [](auto...) {}};
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &g);
  wl_display_roundtrip(display);
  if (!g.compositor || !g.subcompositor || !g.shm || !g.viewporter) return 1;

  wl_surface* surface = wl_compositor_create_surface(g.compositor);
#ifdef QUELMORA_FLOOR_LAYER_SHELL
  if (g.layer_shell != nullptr) {
    auto* layer = zwlr_layer_shell_v1_get_layer_surface(
        g.layer_shell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "quelmora-floor");
    zwlr_layer_surface_v1_set_anchor(
        layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, 1);
    static const zwlr_layer_surface_v1_listener kLayer = {
        .configure =
            [](void* data, zwlr_layer_surface_v1* self, std::uint32_t serial, std::uint32_t w,
               std::uint32_t h) {
              auto& globals = *static_cast<Globals*>(data);
              globals.width = static_cast<int>(w);
              globals.height = static_cast<int>(h);
              globals.configured = true;
              zwlr_layer_surface_v1_ack_configure(self, serial);
            },
        .closed = [](void*, zwlr_layer_surface_v1*) { stop = 1; },
    };
    zwlr_layer_surface_v1_add_listener(layer, &kLayer, &g);
  } else
#endif
  {
    if (g.wm_base == nullptr) return 1;
    static const xdg_wm_base_listener kBase = {
        .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) {
          xdg_wm_base_pong(base, serial);
        }};
    xdg_wm_base_add_listener(g.wm_base, &kBase, nullptr);
    xdg_surface* xdg = xdg_wm_base_get_xdg_surface(g.wm_base, surface);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_set_title(toplevel, "quelmora-floor");
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
    static const xdg_toplevel_listener kToplevel = {
        .configure =
            [](void* data, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
              auto& globals = *static_cast<Globals*>(data);
              if (w > 0 && h > 0) globals.width = w, globals.height = h;
            },
        .close = [](void*, xdg_toplevel*) { stop = 1; },
    };
    xdg_toplevel_add_listener(toplevel, &kToplevel, &g);
    static const xdg_surface_listener kSurface = {
        .configure = [](void* data, xdg_surface* self, std::uint32_t serial) {
          static_cast<Globals*>(data)->configured = true;
          xdg_surface_ack_configure(self, serial);
        }};
    xdg_surface_add_listener(xdg, &kSurface, &g);
  }
  wl_surface_commit(surface);
  while (!stop && (!g.configured || g.width <= 0) && wl_display_dispatch(display) >= 0) {
  }
  if (stop) return 0;
  const FloorRect screen{0, 0, g.width, g.height};

  // The background: opaque black, scaled to the screen from the middle of a
  // 4 x 4 buffer (sway's software renderer leaves the last row of a scaled
  // single pixel undrawn).
  const Pool background = MakePool(g.shm, 4 * 4 * 4);
  std::fill_n(background.pixels, 16, 0xFF000000u);
  wl_buffer* black =
      wl_shm_pool_create_buffer(background.pool, 0, 4, 4, 16, WL_SHM_FORMAT_XRGB8888);
  wp_viewport* background_view = wp_viewporter_get_viewport(g.viewporter, surface);
  wp_viewport_set_source(background_view, wl_fixed_from_int(1), wl_fixed_from_int(1),
                         wl_fixed_from_int(2), wl_fixed_from_int(2));
  wp_viewport_set_destination(background_view, g.width, g.height);
  wl_surface_attach(surface, black, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, 4, 4);

  const std::vector<std::uint32_t> picture = quelmora::bench::FloorPicture(side, opaque);
  // The pictures at their natural size all show one buffer of it, each
  // through a buffer of its own from the pixel its part starts at (a row
  // more, so that such a buffer has whole rows to the bottom).
  const Pool natural = MakePool(g.shm, At(side) * At(side + 1) * 4);
  std::memcpy(natural.pixels, picture.data(), picture.size() * 4);
  const std::uint32_t format = opaque ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888;

  static const wl_buffer_listener kRelease = {
      .release = [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
  const std::array<FloorRect, kSlots> largest = LargestShown(ticks, frames, screen);
  std::array<Slot, kSlots> slots;
  wl_region* nowhere = wl_compositor_create_region(g.compositor);
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots[static_cast<std::size_t>(i)];
    const FloorRect& most = largest[static_cast<std::size_t>(i)];
    slot.surface = wl_compositor_create_surface(g.compositor);
    slot.subsurface = wl_subcompositor_get_subsurface(g.subcompositor, slot.surface, surface);
    slot.viewport = wp_viewporter_get_viewport(g.viewporter, slot.surface);
    wl_surface_set_input_region(slot.surface, nowhere);
    if (i != 0 || most.width <= 0 || most.height <= 0) continue;
    slot.stride = most.width;
    const std::size_t each = At(most.width) * At(most.height);
    const Pool pool = MakePool(g.shm, each * 4 * kBuffersPerSlot);
    for (int b = 0; b < kBuffersPerSlot; ++b) {
      Buffer& buffer = slot.buffers[static_cast<std::size_t>(b)];
      buffer.pixels = pool.pixels + each * static_cast<std::size_t>(b);
      buffer.buffer = wl_shm_pool_create_buffer(
          pool.pool, static_cast<std::int32_t>(each * 4 * static_cast<std::size_t>(b)), most.width,
          most.height, most.width * 4, opaque ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888);
      wl_buffer_add_listener(buffer.buffer, &kRelease, &buffer);
    }
    wl_shm_pool_destroy(pool.pool);  // the buffers keep the memory
  }
  wl_region_destroy(nowhere);
  wl_surface_commit(surface);

  std::vector<FloorRect> erase;
  std::vector<int> draw;
  const int fd = wl_display_get_fd(display);
  const auto start = std::chrono::steady_clock::now();
  // The heap allocations at each tick's start, room made beforehand.
  std::vector<long> allocations;
  allocations.reserve(ticks.size() + 1);
  for (const quelmora::bench::FloorTick& tick : ticks) {
    allocations.push_back(quelmora::bench::Allocations().load());
    // Serves the compositor until the tick is due.
    while (!stop) {
      wl_display_dispatch_pending(display);
      wl_display_flush(display);
      const auto left =
          start + std::chrono::milliseconds(tick.ms) - std::chrono::steady_clock::now();
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
      if (ms <= 0) break;
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(ms)) > 0 && wl_display_dispatch(display) < 0) {
        return 1;
      }
    }
    if (stop) break;
    frames.Apply(tick, erase, draw);
    bool changed = false;
    for (int i = 0; i < kSlots; ++i) {
      Slot& slot = slots[static_cast<std::size_t>(i)];
      const FloorRect whole = frames.Drawn(i);
      const FloorRect part = frames.Shown(i) ? quelmora::bench::Clip(whole, screen) : FloorRect{};
      if (part.width <= 0 || part.height <= 0) {
        if (slot.shown.width > 0) {
          wl_surface_attach(slot.surface, nullptr, 0, 0);
          wl_surface_commit(slot.surface);
          changed = true;
        }
        slot.shown = {};
        continue;
      }
      if (i != 0) {
        const int x = part.x - whole.x, y = part.y - whole.y;
        bool own = false;  // the slot's surface changed
        if (slot.shown.width <= 0 || x != slot.view_x || y != slot.view_y) {
          wl_buffer* view = wl_shm_pool_create_buffer(natural.pool, (y * side + x) * 4, side - x,
                                                      side - y, side * 4, format);
          wl_surface_attach(slot.surface, view, 0, 0);
          wl_surface_damage_buffer(slot.surface, 0, 0, side - x, side - y);
          if (slot.view != nullptr) wl_buffer_destroy(slot.view);
          slot.view = view;
          slot.view_x = x;
          slot.view_y = y;
          own = true;
        }
        if (own || part.width != slot.shown.width || part.height != slot.shown.height) {
          wp_viewport_set_source(slot.viewport, 0, 0, wl_fixed_from_int(part.width),
                                 wl_fixed_from_int(part.height));
          wp_viewport_set_destination(slot.viewport, part.width, part.height);
          own = true;
        }
        if (own) wl_surface_commit(slot.surface);
        if (own || part.x != slot.shown.x || part.y != slot.shown.y) {
          wl_subsurface_set_position(slot.subsurface, part.x, part.y);
          changed = true;
        }
        slot.shown = part;
        slot.picture = whole;
        continue;
      }
      const bool redraw = slot.shown.width <= 0 || part.width != slot.shown.width ||
                          part.height != slot.shown.height || whole.width != slot.picture.width ||
                          whole.height != slot.picture.height ||
                          part.x - whole.x != slot.shown.x - slot.picture.x ||
                          part.y - whole.y != slot.shown.y - slot.picture.y;
      if (redraw) {
        Buffer* buffer = nullptr;
        while (buffer == nullptr && !stop) {
          for (Buffer& each : slot.buffers) {
            if (!each.busy) {
              buffer = &each;
              break;
            }
          }
          if (buffer == nullptr && wl_display_dispatch(display) < 0) return 1;
        }
        if (buffer == nullptr) break;
        for (int y = 0; y < part.height; ++y) {
          std::uint32_t* row = buffer->pixels + At(y) * At(slot.stride);
          const int from_y = part.y - whole.y + y;
          if (i == 0) {  // stretched, nearest pixel
            const std::size_t source_y = At(from_y) * At(side) / At(whole.height);
            for (int x = 0; x < part.width; ++x) {
              const std::size_t source_x = At(part.x - whole.x + x) * At(side) / At(whole.width);
              row[x] = picture[source_y * static_cast<std::size_t>(side) + source_x];
            }
          } else {
            std::memcpy(
                row, &picture[At(from_y) * At(side) + static_cast<std::size_t>(part.x - whole.x)],
                static_cast<std::size_t>(part.width) * 4);
          }
        }
        wl_surface_attach(slot.surface, buffer->buffer, 0, 0);
        buffer->busy = true;
        wl_surface_damage_buffer(slot.surface, 0, 0, part.width, part.height);
        wp_viewport_set_source(slot.viewport, 0, 0, wl_fixed_from_int(part.width),
                               wl_fixed_from_int(part.height));
        wp_viewport_set_destination(slot.viewport, part.width, part.height);
        wl_surface_commit(slot.surface);
      }
      if (redraw || part.x != slot.shown.x || part.y != slot.shown.y) {
        wl_subsurface_set_position(slot.subsurface, part.x, part.y);
        changed = true;
      }
      slot.shown = part;
      slot.picture = whole;
    }
    if (changed) wl_surface_commit(surface);
  }
  while (!stop) {
    pollfd ready{fd, POLLIN, 0};
    wl_display_flush(display);
    if (::poll(&ready, 1, 50) > 0 && wl_display_dispatch(display) < 0) break;
  }
  PrintAllocations(allocations);
  wl_display_disconnect(display);
  return 0;
}
