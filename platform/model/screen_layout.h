#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/model/form.h"
#include "platform/model/frame_layout.h"
#include "platform/user32.h"

// Where a full-screen form goes on the monitors a backend reports, and the
// pointer a form shows: decided here once, so that every backend places and
// draws them alike.
namespace quelmora {

// The monitors of the screen, in device pixels of the whole desktop, as a
// backend reports them.
struct Monitors {
  std::vector<PixelRect> rects;  // never empty
  std::size_t primary = 0;       // index into rects
  // What names each monitor while it is plugged in (an output's name), in
  // the order of rects; none: each is named by its index.
  std::vector<std::uint64_t> ids;

  std::uint64_t IdOf(std::size_t index) const { return index < ids.size() ? ids[index] : index; }
  // The primary's index, the first when it names none.
  std::size_t Primary() const { return primary < rects.size() ? primary : 0; }
};

// A full-screen form's window and the black covers that hide the other
// monitors. None of them overlaps another, so that each is raised again
// only when another program's window comes above it.
struct FullScreenPlacement {
  PixelRect window;
  std::vector<PixelRect> covers;
  std::uint64_t monitor = 0;  // the id of the monitor the window is on
  bool operator==(const FullScreenPlacement&) const = default;
};

// The primary monitor exactly, and covers over what the other monitors show
// beyond it: none for a monitor that mirrors the primary or lies inside it,
// the parts outside it (and outside the covers before) for one that
// overlaps.
FullScreenPlacement PlaceFullScreen(const Monitors& monitors);

// Where a form placed `before` goes when the monitors become `now`: it stays
// where it is while its monitor remains, and moves to the primary when that
// monitor has gone (a lid closed, a cable pulled); the covers follow.
FullScreenPlacement PlaceFullScreenAgain(const FullScreenPlacement& before, const Monitors& now);

// The covers over what `monitors` show outside `window` (a full-screen
// form's, where it was placed): for monitors that change while it shows.
std::vector<PixelRect> CoversAround(const PixelRect& window, const Monitors& monitors);

// The picture a form shows as its pointer: straight (not premultiplied)
// 0xAARRGGBB pixels, row-major, and the pixel that points.
struct PointerImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
  Point hot_spot;
};

// The pointer over `form`: its mouse icon when MousePointer is 99 (custom)
// and an icon is set, pointing from its centre, as any picture made a
// pointer does; none (the system's own arrow) otherwise.
std::optional<PointerImage> PointerOf(const Form& form);

}  // namespace quelmora
