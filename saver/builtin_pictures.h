#pragma once

#include <cstdint>
#include <span>

namespace quelmora {

// The icon files of the two built-in pictures, generated at build time from
// the pixel texts in saver/pictures.
std::span<const std::uint8_t> WordmarkIconFile();  // the product's wordmark
std::span<const std::uint8_t> CursorIconFile();    // fully transparent
}  // namespace quelmora
