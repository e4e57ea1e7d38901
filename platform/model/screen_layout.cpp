/*
 * Places a full-screen window, covers what other monitors show around it, and extracts a form's
 * custom pointer image. Both placement functions get their covers from CoversAround. No state is
 * kept, so callers pass the earlier placement back in.
 */
#include "platform/model/screen_layout.h"

namespace quelmora {

FullScreenPlacement PlaceFullScreen(const Monitors& monitors) {
  const std::size_t primary = monitors.Primary();
  const PixelRect window = monitors.rects[primary];
  return {.window = window,
          .covers = CoversAround(window, monitors),
          .monitor = monitors.IdOf(primary)};
}

FullScreenPlacement PlaceFullScreenAgain(const FullScreenPlacement& before, const Monitors& now) {
  for (std::size_t i = 0; i < now.rects.size(); ++i) {
    if (now.IdOf(i) == before.monitor) {
      // The old rectangle stays even if this monitor's own has changed; only the covers are
      // recomputed.
      return {.window = before.window,
              .covers = CoversAround(before.window, now),
              .monitor = before.monitor};
    }
  }
  return PlaceFullScreen(now);
}

std::vector<PixelRect> CoversAround(const PixelRect& window, const Monitors& monitors) {
  // What each monitor shows that nothing placed so far covers.
  std::vector<PixelRect> covers, placed{window}, uncovered, rest;
  for (const PixelRect& monitor : monitors.rects) {
    uncovered.assign({monitor});
    for (const PixelRect& hole : placed) {
      rest.clear();
      for (const PixelRect& part : uncovered) part.Subtract(hole, rest);
      uncovered.swap(rest);
    }
    covers.insert(covers.end(), uncovered.begin(), uncovered.end());
    // Covers count as placed too: with a window over x 0 to 1920, two equally high monitors over
    // 1000 to 2920 yield one cover, 1920 to 2920.
    placed.insert(placed.end(), uncovered.begin(), uncovered.end());
  }
  return covers;
}

std::optional<PointerImage> PointerOf(const Form& form) {
  if (form.MousePointer() != kCustomMousePointer || form.MouseIcon().empty()) return std::nullopt;
  // Needs the empty() test above, which rules out null data.
  const PictureData& icon = *form.MouseIcon().data();
  if (icon.width <= 0 || icon.height <= 0) return std::nullopt;
  return PointerImage{.width = icon.width,
                      .height = icon.height,
                      .argb = icon.argb,
                      .hot_spot = {icon.width / 2, icon.height / 2}};
}

}  // namespace quelmora
