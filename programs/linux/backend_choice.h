#pragma once

#include <string>

namespace quelmora::program {

// Which window system the saver screen is drawn on.
struct BackendChoice {
  enum class System { kX11, kWayland };
  System system = System::kX11;
  // Asked for by QUELMORA_BACKEND: no other is tried when it fails.
  bool forced = false;
  std::string error;  // set when QUELMORA_BACKEND names no backend
};

// `x_only` (hosted mode, a daemon's X window, or an X display named on the
// command line) is always X11. Otherwise
// QUELMORA_BACKEND (`forced`, null when unset) decides when it is "x11" or
// "wayland"; unset or empty, a Wayland session (`wayland_display`, the
// value of WAYLAND_DISPLAY, set and not empty) is tried natively first and
// any other runs on X11.
BackendChoice ChooseBackend(bool x_only, const char* forced, const char* wayland_display);

}  // namespace quelmora::program
