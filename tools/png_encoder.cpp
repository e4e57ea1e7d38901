/*
 * Writes ARGB pixels as a PNG: the rows are laid out as RGBA bytes, compressed into one zlib
 * stream and wrapped in the header, data and end chunks. The pixel vector must hold width x height
 * entries. If zlib fails, a std::runtime_error is thrown and no bytes are returned.
 */
#include "tools/png_encoder.h"

#include <zlib.h>

#include <stdexcept>
#include <string_view>

namespace quelmora::tools {
namespace {

// PNG stores its numbers highest byte first, so the icon files' Put32 cannot be used here.
void PutBig32(std::vector<std::uint8_t>& out, unsigned value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view type,
              const std::vector<std::uint8_t>& data) {
  PutBig32(out, static_cast<unsigned>(data.size()));
  // Taken after the length is written, as the checksum covers the type and the data but not the
  // length.
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBig32(out, static_cast<unsigned>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint32_t>& argb, int width, int height) {
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = argb[static_cast<std::size_t>(y * width + x)];
      // Picks red, green, blue, then alpha out of the ARGB value.
      for (const int shift : {16, 8, 0, 24})
        raw.push_back(static_cast<std::uint8_t>(pixel >> shift));
    }
  }
  // Goes in as the room available, an upper bound, and comes back as the bytes used; the resize
  // below cuts off the rest.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("cannot compress the picture");
  }
  packed.resize(packed_size);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, static_cast<unsigned>(width));
  PutBig32(header, static_cast<unsigned>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace quelmora::tools
