#pragma once

#include <string>

namespace quelmora::wayland {

// Why the compositor's socket that `name` ($WAYLAND_DISPLAY, or "wayland-0")
// names in `runtime` ($XDG_RUNTIME_DIR, may be null) cannot be connected to,
// in a few words; empty when it can be tried. Said here rather than by
// libwayland, which prints a name too long for a socket's path whole, on a
// line of its own.
std::string UnusableDisplayName(const std::string& name, const char* runtime);

}  // namespace quelmora::wayland
