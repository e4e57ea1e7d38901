#include "tools/app_icon_encoder.h"

#include <zlib.h>

#include <array>
#include <stdexcept>
#include <string_view>

namespace quelmora::tools {
namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, unsigned value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void PutBig32(std::vector<std::uint8_t>& out, unsigned value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The picture at `size` pixels: ARGB, row-major, top row first.
std::vector<std::uint32_t> Scaled(const PixelGrid& pixels, int size) {
  std::vector<std::uint32_t> argb;
  argb.reserve(static_cast<std::size_t>(size * size));
  for (int y = 0; y < size; ++y) {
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
  const unsigned mask_row = (side + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  Put32(out, 40);
  Put32(out, side);
  Put32(out, 2 * side);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // no compression
  Put32(out, side * side * 4 + mask_row * side);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) Put32(out, argb[static_cast<std::size_t>(y * size + x)]);
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(mask_row, 0);
    for (int x = 0; x < size; ++x) {
      if ((argb[static_cast<std::size_t>(y * size + x)] >> 24) == 0) {
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view type,
              const std::vector<std::uint8_t>& data) {
  PutBig32(out, static_cast<unsigned>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBig32(out, static_cast<unsigned>(crc));
}

// An RGBA PNG of the image, compressed with zlib.
std::vector<std::uint8_t> PngImage(const std::vector<std::uint32_t>& argb, int size) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      const std::uint32_t pixel = argb[static_cast<std::size_t>(y * size + x)];
      for (const int shift : {16, 8, 0, 24})
        raw.push_back(static_cast<std::uint8_t>(pixel >> shift));
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("cannot compress the large icon");
  }
  packed.resize(packed_size);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, static_cast<unsigned>(size));
  PutBig32(header, static_cast<unsigned>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodeAppIcon(const PixelGrid& pixels) {
  std::vector<std::vector<std::uint8_t>> images;
  for (const int size : kAppIconSizes) {
    const std::vector<std::uint32_t> argb = Scaled(pixels, size);
    images.push_back(size >= 256 ? PngImage(argb, size) : BitmapImage(argb, size));
  }
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // type: icon
  Put16(out, static_cast<unsigned>(images.size()));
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
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace quelmora::tools
