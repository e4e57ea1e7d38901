#pragma once

#include <cstdint>
#include <vector>

#include "tools/icon_encoder.h"

// The program's own icon, as the desktop shows it in its lists and views:
// the built-in picture at 16, 32, 48 and 256 pixels in one icon file, each
// size sampled from the 32-pixel art by its nearest pixel (pixel art stays
// sharp), in 32-bit colour with alpha; the 256-pixel image as PNG, as
// Windows stores its large icons.
namespace quelmora::tools {

inline constexpr int kAppIconSizes[] = {16, 32, 48, 256};

std::vector<std::uint8_t> EncodeAppIcon(const PixelGrid& pixels);

}  // namespace quelmora::tools
