#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Turns the pixel text of a built-in picture into the bytes of a Windows icon
// file: one 32 x 32 image, 4 bits per pixel with the standard 16-colour
// palette, and a 1-bit transparency mask (766 bytes).
namespace quelmora::tools {

inline constexpr int kIconSize = 32;

// Pixels as palette indices 0-15, or -1 for transparent; row-major.
using PixelGrid = std::vector<int>;

// Reads the text form: lines starting with '#' are comments; then exactly 32
// lines of 32 characters, '.' transparent, '0'-'9'/'a'-'f' a palette index.
// Throws std::invalid_argument naming the line at fault.
PixelGrid ParsePixelText(std::string_view text);

std::vector<std::uint8_t> EncodeIcon(const PixelGrid& pixels);

// Appends `value` in little-endian order, as icon and bitmap files hold it.
void Put16(std::vector<std::uint8_t>& out, unsigned value);
void Put32(std::vector<std::uint8_t>& out, unsigned value);

// The bitmap header of one image of an icon file, `side` pixels square:
// its height counts the colour bitmap and the mask.
void PutIconBitmapHeader(std::vector<std::uint8_t>& out, unsigned side, unsigned bits,
                         unsigned image_bytes, unsigned colours);

// A pixel of the grid in 32-bit ARGB: its palette colour, opaque, or 0 when
// transparent.
std::uint32_t ArgbOf(int pixel);

}  // namespace quelmora::tools
