// Heap allocations per tick of the saver on the real X11 runtime: the
// program's own, xcb's and the libraries' (malloc and its kin are counted,
// which new reaches too). It runs the saver for a number of real seconds on
// the X server $DISPLAY names, then prints the allocations of each tick
// after the warm-up.
//
// usage: quelmora-x11-allocations [SECONDS] [WARM-UP TICKS]
#include "bench/saver_allocations.h"
#include "platform/x11/x11_backend.h"

int main(int argc, char** argv) {
  using quelmora::x11::X11Backend;
  return quelmora::bench::CountTickAllocations<X11Backend>(
      argc, argv, "quelmora-x11-allocations", "X11",
      [](const std::string& folder, int exit_signals, std::string& error) {
        return X11Backend::Connect(
            {.command_line = "/s", .settings_folder = folder, .exit_signals = exit_signals}, error);
      });
}
