/*
 * Opens X connections and reads screens, monitors, density, visuals and picture formats from the
 * server, each query sent and waited for in turn. Nothing is kept between calls. Replies are held
 * by Owned, so early returns free them, and since no error is asked for, a failed request shows up
 * as a null reply. The monitor list from MonitorsOf is what IsXWayland examines by id and
 * ReachingXWaylandEdges adjusts. Pointers and references to screens and visuals point into setup
 * data that the connection owns, so they end with it.
 */
#include "platform/xdisplay/x11_display.h"

#include <xcb/randr.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/descriptors.h"

namespace quelmora::x11 {

xcb_connection_t* ConnectTo(const std::string& display, int& screen, std::string& error) {
  const char* from_environment = std::getenv("DISPLAY");
  const std::string name =
      !display.empty() ? display : (from_environment != nullptr ? from_environment : "");
  if (name.empty()) {
    error = "no display to open: DISPLAY is not set and no -display was given";
    return nullptr;
  }
  xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
  // xcb_connect does not return null on failure: it gives a connection in an error state, which
  // must be asked for its status first and then still be passed to xcb_disconnect.
  const int status = xcb_connection_has_error(connection);
  if (status == 0) return connection;
  xcb_disconnect(connection);
  const std::string quoted = "\"" + name + "\"";
  switch (status) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      error = quoted + " is not a display name (like :0 or host:0.1)";
      break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      error = "the display " + quoted + " has no such screen";
      break;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      error = "out of memory while opening the display " + quoted;
      break;
    default:
      error = posix::OutOfDescriptors()
                  ? "cannot open the display " + quoted +
                        ": no file descriptor is left (the limit of open files is reached)"
                  : "cannot open the display " + quoted + ": no X server there lets us in";
      break;
  }
  return nullptr;
}

// Fills `rects` and `ids` in step, so one index serves both. If RandR is absent, older than 1.5,
// does not reply or lists no monitor with an area, one rectangle for the whole root takes their
// place, so the result is never empty.
Monitors MonitorsOf(xcb_connection_t* connection, const xcb_screen_t& screen) {
  Monitors monitors;
  // This data is cached by the connection and belongs to it, so unlike the replies below it must
  // not be wrapped in Owned.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr != nullptr && randr->present) {
    auto version = Owned(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // Monitors came with RandR 1.5, so the request may only be sent after this check: 1.4 fails
    // it, 1.5 and 2.0 pass.
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
      auto reply = Owned(xcb_randr_get_monitors_reply(
          connection, xcb_randr_get_monitors(connection, screen.root, 1), nullptr));
      if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
             xcb_randr_monitor_info_next(&it)) {
          const xcb_randr_monitor_info_t& info = *it.data;
          if (info.width == 0 || info.height == 0) continue;
          // The index is taken before the push, and counts only the monitors kept: if an empty one
          // was skipped and the next is primary, `primary` is 0, not 1.
          if (info.primary) monitors.primary = monitors.rects.size();
          monitors.rects.push_back({info.x, info.y, info.width, info.height});
          monitors.ids.push_back(info.name);  // an atom, never 0
        }
      }
    }
  }
  if (monitors.rects.empty()) {
    // The root's size now: the connection's setup tells it as it was.
    auto root = Owned(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, screen.root), nullptr));
    monitors.rects.push_back({0, 0, root ? root->width : screen.width_in_pixels,
                              root ? root->height : screen.height_in_pixels});
    monitors.primary = 0;
    monitors.ids.assign({0});  // the screen itself, whatever its size
  }
  return monitors;
}

bool IsXWayland(xcb_connection_t* connection, const Monitors& monitors) {
  constexpr std::string_view kName = "XWAYLAND";
  auto extension = Owned(xcb_query_extension_reply(
      connection,
      xcb_query_extension(connection, static_cast<std::uint16_t>(kName.size()), kName.data()),
      nullptr));
  if (extension && extension->present != 0) return true;
  // Id 0 marks the whole-screen entry of MonitorsOf, which has no atom whose name could be asked.
  if (monitors.ids.empty() || monitors.ids[0] == 0) return false;
  auto name = Owned(xcb_get_atom_name_reply(
      connection, xcb_get_atom_name(connection, static_cast<xcb_atom_t>(monitors.ids[0])),
      nullptr));
  if (!name) return false;
  // The name in the reply is not null-terminated, so its length must come along; the view is valid
  // only while `name` lives.
  const std::string_view text(xcb_get_atom_name_name(name.get()),
                              static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
  return text.starts_with(kName);
}

// Works on its own copy of the monitors. With {0, 0, 680, 512} and {683, 0, 800, 600} on a screen
// 1483 wide, the first right edge 680 finds 683 within 680 to 687 and the width becomes 683; the
// second already ends at 1483 and stays.
Monitors ReachingXWaylandEdges(Monitors monitors, int screen_width, int screen_height) {
  constexpr int kMostShort = 7;
  // The nearest edge in [from, from + kMostShort] among `edges`, else `from`.
  const auto reach = [](int from, const std::vector<int>& edges) {
    int to = from;
    for (const int edge : edges) {
      // The first edge in range is taken, and a later one only if it is nearer. An edge equal to
      // `from` is no growth, and one 8 or more away is ignored.
      if (edge > from && edge <= from + kMostShort && (to == from || edge < to)) to = edge;
    }
    return to;
  };
  std::vector<int> lefts{screen_width}, tops{screen_height};
  for (const PixelRect& rect : monitors.rects) {
    lefts.push_back(rect.x);
    tops.push_back(rect.y);
  }
  // Only widths and heights change here, so the left and top edges collected above stay true
  // throughout the loop.
  for (PixelRect& rect : monitors.rects) {
    rect.width = reach(rect.right(), lefts) - rect.x;
    rect.height = reach(rect.bottom(), tops) - rect.y;
  }
  return monitors;
}

// The first line that starts with Xft.dpi: decides, even when its value is unusable.
// "Xft.dpi:\t144" gives 144, since strtod skips the tab.
double XftDpi(xcb_connection_t* connection, const xcb_screen_t& screen) {
  auto reply = Owned(
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, screen.root, XCB_ATOM_RESOURCE_MANAGER,
                                              XCB_ATOM_STRING, 0, 1 << 20),
                             nullptr));
  // A property that is not set comes back as a reply with format 0, so it ends here as well.
  if (!reply || reply->format != 8) return 0;
  const std::string_view resources(
      static_cast<const char*>(xcb_get_property_value(reply.get())),
      static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  // One "name:\tvalue" a line, as xrdb writes them.
  constexpr std::string_view kName = "Xft.dpi:";
  for (std::size_t at = 0; at < resources.size();) {
    std::size_t end = resources.find('\n', at);
    if (end == std::string_view::npos) end = resources.size();
    const std::string_view line = resources.substr(at, end - at);
    if (line.starts_with(kName)) {
      // strtod needs a terminating null, which a view into the reply does not have, hence the
      // copy.
      const std::string value(line.substr(kName.size()));
      char* parsed_end = nullptr;
      const double dpi = std::strtod(value.c_str(), &parsed_end);
      // The range test also turns "nan" and "inf" into 0, as both fail one of the comparisons.
      return parsed_end != value.c_str() && dpi > 0 && dpi < 10000 ? dpi : 0;
    }
    at = end + 1;
  }
  return 0;
}

const xcb_screen_t& ScreenNumbered(xcb_connection_t* connection, int number) {
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // Stopping at rem 1 keeps the iterator on a real screen: with two screens and `number` 5 it
  // advances once and stays on the second. A negative number gives the first.
  for (int i = 0; i < number && screens.rem > 1; ++i) xcb_screen_next(&screens);
  return *screens.data;
}

const xcb_screen_t* ScreenOfRoot(xcb_connection_t* connection, xcb_window_t root) {
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0;
       xcb_screen_next(&it)) {
    if (it.data->root == root) return it.data;
  }
  return nullptr;
}

// Makes two passes over one reply: the list of formats for argb32, then the tree of screens,
// depths and visuals for the window's format. A field whose match is not found keeps its 0.
Formats FormatsFor(xcb_connection_t* connection, xcb_visualid_t visual) {
  Formats formats;
  auto reply = Owned(xcb_render_query_pict_formats_reply(
      connection, xcb_render_query_pict_formats(connection), nullptr));
  if (!reply) return formats;
  for (auto it = xcb_render_query_pict_formats_formats_iterator(reply.get()); it.rem > 0;
       xcb_render_pictforminfo_next(&it)) {
    const xcb_render_pictforminfo_t& info = *it.data;
    const xcb_render_directformat_t& d = info.direct;
    // The masks are given before shifting, so 0xFF with shifts 24, 16, 8 and 0 means a pixel laid
    // out as 0xAARRGGBB. Depth 32 alone would also let other channel orders through.
    if (info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.depth == 32 && d.alpha_mask == 0xFF &&
        d.red_mask == 0xFF && d.green_mask == 0xFF && d.blue_mask == 0xFF && d.alpha_shift == 24 &&
        d.red_shift == 16 && d.green_shift == 8 && d.blue_shift == 0) {
      formats.argb32 = info.id;
    }
  }
  for (auto screens = xcb_render_query_pict_formats_screens_iterator(reply.get()); screens.rem > 0;
       xcb_render_pictscreen_next(&screens)) {
    for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem > 0;
         xcb_render_pictdepth_next(&depths)) {
      for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem > 0;
           xcb_render_pictvisual_next(&visuals)) {
        if (visuals.data->visual == visual) formats.window = visuals.data->format;
      }
    }
  }
  return formats;
}

// The depths are found in the memory right behind `screen`, so it must be the struct inside the
// connection's setup data and not a copy of it.
const xcb_visualtype_t* VisualOf(const xcb_screen_t& screen, xcb_visualid_t visual) {
  for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == visual) return visuals.data;
    }
  }
  return nullptr;
}

// Each channel keeps its top bits and moves to its mask. With a green mask of 0x07E0 (6 bits,
// shift 5), the value 0x80 becomes 0x80 >> 2 = 32, then 32 << 5 = 0x0400. A null visual gives 0.
std::uint32_t PixelOf(const xcb_visualtype_t* visual, Color color) {
  if (visual == nullptr) return 0;
  const auto channel = [](std::uint32_t mask, std::uint8_t value) -> std::uint32_t {
    // For an empty mask countr_zero would return 32, and shifting a 32-bit value by that much is
    // undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    return ((static_cast<std::uint32_t>(value) >> (8 - std::min(bits, 8))) << shift) & mask;
  };
  return channel(visual->red_mask, color.red) | channel(visual->green_mask, color.green) |
         channel(visual->blue_mask, color.blue);
}

}  // namespace quelmora::x11
