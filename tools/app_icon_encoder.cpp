/*
 * Builds one icon file holding the same picture at several sizes. Each size is sampled from the
 * grid into ARGB pixels and encoded, as PNG from 256 pixels up and as a bitmap with a mask below
 * that. All images are encoded before the directory is written, because its entries need their
 * lengths and offsets. The grid must have kIconSize x kIconSize entries, as ParsePixelText
 * returns.
 */
#include "tools/app_icon_encoder.h"

#include "tools/png_encoder.h"

namespace quelmora::tools {
namespace {

// The picture at `size` pixels: ARGB, row-major, top row first.
std::vector<std::uint32_t> Scaled(const PixelGrid& pixels, int size) {
  std::vector<std::uint32_t> argb;
  argb.reserve(static_cast<std::size_t>(size * size));
  for (int y = 0; y < size; ++y) {
    // At size 16, rows 0 and 15 read source rows 1 and 31; at 256, rows 0 to 7 all read row 0. The
    // result stays below kIconSize.
    const int from_y = (2 * y + 1) * kIconSize / (2 * size);  // the nearest pixel's centre
    for (int x = 0; x < size; ++x) {
      const int from_x = (2 * x + 1) * kIconSize / (2 * size);
      argb.push_back(ArgbOf(pixels[static_cast<std::size_t>(from_y * kIconSize + from_x)]));
    }
  }
  return argb;
}

// A bitmap image as icons hold it: the header (twice the height, for the
// mask), the colour bottom-up in BGRA, then the AND mask.
std::vector<std::uint8_t> BitmapImage(const std::vector<std::uint32_t>& argb, int size) {
  const auto side = static_cast<unsigned>(size);
  // Mask rows are padded to whole 32-bit words: 16 pixels take 4 bytes, 48 take 8.
  const unsigned mask_row = (side + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  PutIconBitmapHeader(out, side, 32, side * side * 4 + mask_row * side, 0);
  for (int y = size - 1; y >= 0; --y) {
    // Little-endian order turns an ARGB value into the bytes blue, green, red, alpha.
    for (int x = 0; x < size; ++x) Put32(out, argb[static_cast<std::size_t>(y * size + x)]);
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(mask_row, 0);
    for (int x = 0; x < size; ++x) {
      if ((argb[static_cast<std::size_t>(y * size + x)] >> 24) == 0) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeAppIcon(const PixelGrid& pixels) {
  std::vector<std::vector<std::uint8_t>> images;
  for (const int size : kAppIconSizes) {
    const std::vector<std::uint32_t> argb = Scaled(pixels, size);
    images.push_back(size >= 256 ? EncodePng(argb, size, size) : BitmapImage(argb, size));
  }
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // type: icon
  Put16(out, static_cast<unsigned>(images.size()));
  // The first image follows the directory, at 6 + 4 * 16 = 70 for four sizes.
  unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = kAppIconSizes[i];
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0: 256
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, static_cast<unsigned>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<unsigned>(images[i].size());
  }
  // Must keep the order of the entries, or the offsets point at the wrong images.
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace quelmora::tools
