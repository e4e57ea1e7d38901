#pragma once

#include <cstdint>
#include <vector>

// 32-bit ARGB pixels (row-major, top row first) as the bytes of an RGBA PNG
// file, compressed with zlib.
namespace quelmora::tools {

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint32_t>& argb, int width, int height);

}  // namespace quelmora::tools
