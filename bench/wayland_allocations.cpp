// Heap allocations per tick of the saver on the real Wayland runtime: the
// program's own, libwayland's and the libraries' (malloc and its kin are
// counted, which new reaches too). It runs the saver for a number of real
// seconds on the compositor $WAYLAND_DISPLAY names, then prints the
// allocations of each tick after the warm-up.
//
// usage: quelmora-wayland-allocations [SECONDS] [WARM-UP TICKS]
#include "bench/saver_allocations.h"
#include "platform/wayland/wayland_backend.h"

int main(int argc, char** argv) {
  using quelmora::wayland::WaylandBackend;
  return quelmora::bench::CountTickAllocations<WaylandBackend>(
      argc, argv, "quelmora-wayland-allocations", "Wayland",
      [](const std::string& folder, int exit_signals, std::string& error) {
        return WaylandBackend::Connect(
            {.command_line = "/s", .settings_folder = folder, .exit_signals = exit_signals}, error);
      });
}
