#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/model/form.h"
#include "platform/model/frame_layout.h"
#include "platform/model/screen_layout.h"

// What the X11 backend asks of the X server once: the screen, its monitors,
// its density and the picture formats it draws with.
namespace quelmora::x11 {

// A reply or error from xcb, freed with free().
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> Owned(T* reply) {
  return Reply<T>(reply, &std::free);
}

// A connection to `display` ("" for $DISPLAY), with the number of the
// screen it names in `screen`; null with `error` set (one line, naming the
// display and why) when it cannot be opened.
xcb_connection_t* ConnectTo(const std::string& display, int& screen, std::string& error);

// The active RandR monitors of the screen whose root is `root`, primary
// first chosen by the server's flag (else the first); the whole screen when
// the server has no RandR 1.5.
Monitors MonitorsOf(xcb_connection_t* connection, const xcb_screen_t& screen);

// The logical dpi desktops publish for scaling (the Xft.dpi resource of
// the first screen's RESOURCE_MANAGER); 0 when none is set.
// Whether the server is a Wayland compositor's XWayland: by its extension
// (XWayland 23 and later), else by the names it gives its monitors
// ("XWAYLAND0"...), `monitors` as MonitorsOf reads them.
bool IsXWayland(xcb_connection_t* connection, const Monitors& monitors);

// XWayland gives each output a mode whose width is a multiple of 8 pixels
// below the output's logical size (683 wide at scale 1.5 of 1024 is 680),
// so that its monitors leave up to 7 pixels of the screen uncovered at
// their right and bottom. Each grows there to the next monitor's edge or
// the screen's (`screen_width` x `screen_height`), when one lies so near.
Monitors ReachingXWaylandEdges(Monitors monitors, int screen_width, int screen_height);

double XftDpi(xcb_connection_t* connection, const xcb_screen_t& screen);

// Screen `number` of the display (the last one when there are fewer).
const xcb_screen_t& ScreenNumbered(xcb_connection_t* connection, int number);

// The X screen whose root window is `root`; null when none is.
const xcb_screen_t* ScreenOfRoot(xcb_connection_t* connection, xcb_window_t root);

// The Render picture formats: 32-bit ARGB for pictures and the one matching
// `visual` for windows; 0 when the server has none.
struct Formats {
  xcb_render_pictformat_t argb32 = 0;
  xcb_render_pictformat_t window = 0;
};
Formats FormatsFor(xcb_connection_t* connection, xcb_visualid_t visual);

// The visual of the screen with this id, for its colour masks; null when not found.
const xcb_visualtype_t* VisualOf(const xcb_screen_t& screen, xcb_visualid_t visual);

// The pixel value of `color` in a true-colour visual.
std::uint32_t PixelOf(const xcb_visualtype_t* visual, Color color);

}  // namespace quelmora::x11
