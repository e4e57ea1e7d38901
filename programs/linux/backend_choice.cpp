/*
 * Settles the window system by a fixed order of precedence: a bad QUELMORA_BACKEND is an error,
 * then `x_only` wins, then a valid request, then the presence of a Wayland display.
 */
#include "programs/linux/backend_choice.h"

#include <string_view>

namespace quelmora::program {

BackendChoice ChooseBackend(bool x_only, const char* forced, const char* wayland_display) {
  using System = BackendChoice::System;
  const std::string_view asked = forced != nullptr ? forced : "";
  // Checked before `x_only`, so a misspelt value is reported even when X11 is certain.
  if (!asked.empty() && asked != "x11" && asked != "wayland") {
    return {.error =
                "QUELMORA_BACKEND is '" + std::string(asked) + "': it can be 'x11' or 'wayland'"};
  }
  if (x_only) return {.system = System::kX11, .forced = asked == "x11"};
  if (!asked.empty()) {
    return {.system = asked == "wayland" ? System::kWayland : System::kX11, .forced = true};
  }
  const bool wayland = wayland_display != nullptr && *wayland_display != '\0';
  return {.system = wayland ? System::kWayland : System::kX11};
}

}  // namespace quelmora::program
