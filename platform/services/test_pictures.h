#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes picture files for tests with the platform's image encoders
// (gdk-pixbuf on Linux, WIC on Windows); the build links the set of the
// platform it targets.
namespace quelmora::test_pictures {

// Writes a width x height picture filled with `argb` in `format` ("ico",
// "bmp", "png", "gif", "jpg"); throws std::runtime_error on failure.
void WritePictureFile(const std::string& path, int width, int height, std::uint32_t argb,
                      const std::string& format);

// The bytes of an icon file holding one image per entry of `sizes`, in that
// order, each a square of that many pixels filled with its own colour.
std::vector<std::uint8_t> MultiImageIcon(const std::vector<int>& sizes);

}  // namespace quelmora::test_pictures
