#include "platform/model/screen_layout.h"

namespace quelmora {

FullScreenPlacement PlaceFullScreen(const Monitors& monitors) {
  FullScreenPlacement placement;
  if (monitors.rects.empty()) return placement;
  const std::size_t primary = monitors.primary < monitors.rects.size() ? monitors.primary : 0;
  placement.window = monitors.rects[primary];
  for (std::size_t i = 0; i < monitors.rects.size(); ++i) {
    if (i != primary && !monitors.rects[i].empty()) placement.covers.push_back(monitors.rects[i]);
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
