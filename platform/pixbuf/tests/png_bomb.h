#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelmora::pixbuf {

// A PNG that claims the largest size a PNG can hold (65535 x 65535 pixels
// of 16-bit RGBA) and holds about `bytes` of compressed zeros, each
// kilobyte of which inflates to a mebibyte: a decoder that reads past the
// header spends most of a minute on 20 MiB of it.
std::vector<std::uint8_t> PngBomb(std::size_t bytes);

}  // namespace quelmora::pixbuf
