#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/model/picture.h"

namespace quelmora {

// No side of a picture may exceed this many pixels: more than a saver's
// icon needs, small enough that the largest picture decodes within one of
// the saver's 100 ms ticks (bench/picture_read_bench), and a header that
// claims more is refused before any decoding.
inline constexpr int kLargestPictureSide = 2048;

// The largest file read as a picture: a kLargestPictureSide square at 32
// bits a pixel, uncompressed, with room for an icon's mask and headers. A
// larger file is refused unread.
inline constexpr std::int64_t kLargestPictureFileBytes =
    std::int64_t{kLargestPictureSide} * kLargestPictureSide * 4 + (8 << 20);

// Decodes picture files with the platform's maintained image library
// (gdk-pixbuf on Linux, the Windows Imaging Component on Windows).
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  // The first image of an ICO, BMP, PNG, GIF or JPEG file, the format judged
  // by content. Throws RuntimeError 53 when the file is missing, 75 when it
  // cannot be read, 481 when it is not a picture.
  virtual std::shared_ptr<const PictureData> ReadFile(const std::string& path) = 0;
  // An icon file held in memory. Throws RuntimeError 481 when it is not one.
  virtual std::shared_ptr<const PictureData> ReadIcon(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace quelmora
