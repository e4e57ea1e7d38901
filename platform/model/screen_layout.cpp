#include "platform/model/screen_layout.h"

namespace quelmora {

FullScreenPlacement PlaceFullScreen(const Monitors& monitors) {
  FullScreenPlacement placement;
  if (monitors.rects.empty()) return placement;
  const std::size_t primary = monitors.primary < monitors.rects.size() ? monitors.primary : 0;
  placement.window = monitors.rects[primary];
  // What each monitor shows that nothing placed so far covers.
  std::vector<PixelRect> placed{placement.window}, uncovered, rest;
  for (std::size_t i = 0; i < monitors.rects.size(); ++i) {
    if (i == primary) continue;
    uncovered.assign({monitors.rects[i]});
    for (const PixelRect& hole : placed) {
      rest.clear();
      for (const PixelRect& part : uncovered) part.Subtract(hole, rest);
      uncovered.swap(rest);
    }
    placement.covers.insert(placement.covers.end(), uncovered.begin(), uncovered.end());
    placed.insert(placed.end(), uncovered.begin(), uncovered.end());
  }
  return placement;
}

std::optional<PointerImage> PointerOf(const Form& form) {
  if (form.MousePointer() != kCustomMousePointer || form.MouseIcon().empty()) return std::nullopt;
  const PictureData& icon = *form.MouseIcon().data();
  if (icon.width <= 0 || icon.height <= 0) return std::nullopt;
  return PointerImage{.width = icon.width,
                      .height = icon.height,
                      .argb = icon.argb,
                      .hot_spot = {icon.width / 2, icon.height / 2}};
}

}  // namespace quelmora
