#pragma once

#include <memory>
#include <string>

#include "platform/services/window_titles.h"

namespace quelmora::x11 {

// The window titles an X program shares with the other copies of its
// session: those of the X display `display` ("" for $DISPLAY), and, when the
// display is a Wayland compositor's XWayland ($WAYLAND_DISPLAY set), those
// of the compositor's session too, where the saver on the compositor itself
// holds its own. Null, with `error` set, when the display cannot be opened.
std::unique_ptr<WindowTitles> OpenSessionTitles(const std::string& display, std::string& error);

}  // namespace quelmora::x11
