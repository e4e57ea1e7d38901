/*
 * Turns pixel text into a grid of palette indices and a grid into the bytes of a 16-colour icon.
 * ParsePixelText checks the text, and EncodeIcon relies on that: it reads the grid without a check
 * of its own, so the grid needs 1024 values from -1 to 15. The byte writers, the bitmap header and
 * ArgbOf are shared with the 32-bit app icon encoder, so a change to them alters both kinds of
 * icon.
 */
#include "tools/icon_encoder.h"

#include <stdexcept>

namespace quelmora::tools {
namespace {

// The standard 16-colour palette as (red, green, blue).
constexpr std::uint8_t kPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// -1 is a valid transparent pixel, -2 a character that is not allowed; capital letters 'A' to 'F'
// fall under the latter.
int PixelOf(char c) {
  if (c == '.') return -1;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -2;
}

}  // namespace

// Bits above the lowest 16 are dropped without notice.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, unsigned value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void PutIconBitmapHeader(std::vector<std::uint8_t>& out, unsigned side, unsigned bits,
                         unsigned image_bytes, unsigned colours) {
  // The header's own length: the fields written here add up to 40 bytes.
  Put32(out, 40);
  Put32(out, side);
  Put32(out, 2 * side);  // the colour bitmap and the mask
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);  // no compression
  Put32(out, image_bytes);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, colours);
  Put32(out, 0);
}

std::uint32_t ArgbOf(int pixel) {
  // Any index outside the palette counts as transparent, not just -1. For one inside, 9 gives
  // 0xFFFF0000, opaque red.
  if (pixel < 0 || pixel > 15) return 0;
  const auto& rgb = kPalette[pixel];
  return 0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
}

PixelGrid ParsePixelText(std::string_view text) {
  PixelGrid pixels;
  int line_number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // Without a newline left, end is npos and substr takes the whole rest, so a last line needs no
    // newline.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before comments and blank lines are skipped, so that the number in a message matches
    // the line in the text.
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.size() != kIconSize) {
      throw std::invalid_argument("line " + std::to_string(line_number) + ": not 32 pixels");
    }
    for (const char c : line) {
      const int pixel = PixelOf(c);
      if (pixel == -2) {
        throw std::invalid_argument("line " + std::to_string(line_number) + ": bad pixel '" +
                                    std::string(1, c) + "'");
      }
      pixels.push_back(pixel);
    }
  }
  // Each accepted row has 32 pixels, so a wrong total means too few or too many rows; empty text
  // ends here as well.
  if (pixels.size() != kIconSize * kIconSize) throw std::invalid_argument("not 32 rows of pixels");
  return pixels;
}

std::vector<std::uint8_t> EncodeIcon(const PixelGrid& pixels) {
  constexpr unsigned kXorBytes = kIconSize * kIconSize / 2;  // 4 bits a pixel
  constexpr unsigned kAndBytes = kIconSize * kIconSize / 8;  // rows of 4 bytes
  // 40 + 64 + 512 + 128 = 744 bytes; the 22 bytes of directory in front make 766.
  constexpr unsigned kImageBytes = 40 + 16 * 4 + kXorBytes + kAndBytes;
  std::vector<std::uint8_t> out;
  // Icon directory with a single entry.
  Put16(out, 0);
  Put16(out, 1);  // type: icon
  Put16(out, 1);  // one image
  out.push_back(kIconSize);
  out.push_back(kIconSize);
  out.push_back(16);  // colours
  out.push_back(0);
  Put16(out, 1);  // planes
  Put16(out, 4);  // bits per pixel
  Put32(out, kImageBytes);
  Put32(out, 6 + 16);  // offset of the image
  PutIconBitmapHeader(out, kIconSize, 4, kXorBytes + kAndBytes, 16);
  for (const auto& rgb : kPalette) {
    out.push_back(rgb[2]);
    out.push_back(rgb[1]);
    out.push_back(rgb[0]);
    out.push_back(0);
  }
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * kIconSize + x)]; };
  for (int y = kIconSize - 1; y >= 0; --y) {  // bottom-up
    for (int x = 0; x < kIconSize; x += 2) {
      // Transparent pixels get index 0, black: icons are drawn by combining the colour with the
      // masked background by XOR, and black leaves that background unchanged.
      const int left = at(x, y) < 0 ? 0 : at(x, y);
      const int right = at(x + 1, y) < 0 ? 0 : at(x + 1, y);
      // The left pixel goes into the high half: 1 and 15 give 0x1F.
      out.push_back(static_cast<std::uint8_t>(left << 4 | right));
    }
  }
  for (int y = kIconSize - 1; y >= 0; --y) {
    // A row of 32 pixels fills exactly 4 bytes, so it needs no padding.
    for (int x = 0; x < kIconSize; x += 8) {
      unsigned bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (at(x + bit, y) < 0) bits |= 0x80u >> bit;
      }
      out.push_back(static_cast<std::uint8_t>(bits));
    }
  }
  return out;
}

}  // namespace quelmora::tools
