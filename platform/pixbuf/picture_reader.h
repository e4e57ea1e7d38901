#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/services/picture_reader.h"

// Picture decoding with gdk-pixbuf: no display and no toolkit, so the saver,
// the dialog and the simulated runtime all decode with it.
namespace quelmora::pixbuf {

// Decodes ICO, BMP, PNG, GIF and JPEG, the kind judged by the file's first
// bytes, never by its name; of a multi-image file the first image. The path
// is opened as the bytes it is, and never waits (a FIFO is refused). Throws
// RuntimeError: 53 for a missing file; 75 for one that cannot be read or is
// not a regular file; 481 for one that is of another kind, damaged, larger
// than kLargestPictureFileBytes or claims more than kLargestPictureSide
// pixels on a side (refused before its pixels are decoded); 7 when memory
// runs out while decoding.
std::shared_ptr<const PictureData> ReadPictureFile(const std::string& path);

// Decodes an icon file held in memory. Throws RuntimeError 481 when it is not one.
std::shared_ptr<const PictureData> ReadIconBytes(std::span<const std::uint8_t> bytes);

// The two above as the runtime's picture reader.
class PixbufPictureReader final : public PictureReader {
 public:
  std::shared_ptr<const PictureData> ReadFile(const std::string& path) override {
    return ReadPictureFile(path);
  }
  std::shared_ptr<const PictureData> ReadIcon(std::span<const std::uint8_t> bytes) override {
    return ReadIconBytes(bytes);
  }
};

}  // namespace quelmora::pixbuf
