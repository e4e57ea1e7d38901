#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/picture_reader.h"

// Picture decoding with QtGui's image readers; needs no display, so the
// simulated runtime decodes with it too.
namespace quelmora::qt {

// Decodes ICO, BMP, PNG, GIF, JPEG and the other formats Qt reads; the first
// image of a multi-image file. Throws RuntimeError: 53 for a missing file, 75
// for one that cannot be read, 481 for one that is not a picture.
std::shared_ptr<const PictureData> ReadPictureFile(const std::string& path);

// Decodes an icon file held in memory. Throws RuntimeError 481 when it is not one.
std::shared_ptr<const PictureData> ReadIconBytes(std::span<const std::uint8_t> bytes);

// The two above as the runtime's picture reader.
class QtPictureReader final : public PictureReader {
 public:
  std::shared_ptr<const PictureData> ReadFile(const std::string& path) override {
    return ReadPictureFile(path);
  }
  std::shared_ptr<const PictureData> ReadIcon(std::span<const std::uint8_t> bytes) override {
    return ReadIconBytes(bytes);
  }
};

}  // namespace quelmora::qt
