#pragma once

#include <cstdint>
#include <span>

namespace quelmora {

// The icon files of the two built-in pictures, generated at build time from
// the pixel texts in saver/pictures, and the same pictures' pixels: 32 x 32,
// straight ARGB, row by row.
inline constexpr int kBuiltinPictureSide = 32;
std::span<const std::uint8_t> WordmarkIconFile();  // the product's wordmark
std::span<const std::uint32_t> WordmarkIconFilePixels();
std::span<const std::uint8_t> CursorIconFile();  // fully transparent
std::span<const std::uint32_t> CursorIconFilePixels();
}  // namespace quelmora
