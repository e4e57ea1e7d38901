// Test pictures written with gdk-pixbuf's own savers (PNG, JPEG, BMP, ICO),
// the library the Linux programs decode with; GIF, which it does not save,
// by hand.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/services/test_pictures.h"

namespace quelmora::test_pictures {
namespace {

struct Unref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};

// The picture filled with `argb`, encoded as `format` ("ico", "bmp", "png",
// "jpg"), in memory.
std::vector<std::uint8_t> Encode(int width, int height, std::uint32_t argb,
                                 const std::string& format) {
  const std::unique_ptr<GdkPixbuf, Unref> pixbuf(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
  if (!pixbuf) throw std::runtime_error("cannot make a test picture");
  // gdk_pixbuf_fill takes 0xRRGGBBAA.
  gdk_pixbuf_fill(pixbuf.get(), (argb << 8) | (argb >> 24));
  const char* type = format == "jpg" ? "jpeg" : format.c_str();
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, type, &error, nullptr)) {
    const std::string why = error != nullptr ? error->message : "unknown";
    if (error != nullptr) g_error_free(error);
    throw std::runtime_error("cannot encode a test picture as " + format + ": " + why);
  }
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// A one-colour GIF, its LZW data sent as literal codes with a clear code
// before every pair so that the code size stays 3 bits.
std::vector<std::uint8_t> OneColourGif(int width, int height, std::uint32_t argb) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&](int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  };
  put16(width);
  put16(height);
  out.insert(out.end(), {0x80, 0, 0});  // a global colour table of 2 entries
  for (const int shift : {16, 8, 0}) out.push_back(static_cast<std::uint8_t>(argb >> shift));
  out.insert(out.end(), {0, 0, 0, ','});
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  out.insert(out.end(), {0, 2});  // no local table; the minimum code size
  std::vector<std::uint8_t> data;
  unsigned bits = 0;
  int count = 0;
  auto code = [&](unsigned c) {
    bits |= c << count;
    count += 3;
    while (count >= 8) {
      data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  for (int pixel = 0; pixel < width * height; ++pixel) {
    if (pixel % 2 == 0) code(4);  // clear
    code(0);
  }
  code(5);  // end of information
  if (count > 0) data.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t block = std::min<std::size_t>(255, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(block));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + block));
  }
  out.insert(out.end(), {0, ';'});
  return out;
}

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

void Append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

void WritePictureFile(const std::string& path, int width, int height, std::uint32_t argb,
                      const std::string& format) {
  const std::vector<std::uint8_t> bytes =
      format == "gif" ? OneColourGif(width, height, argb) : Encode(width, height, argb, format);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written =
      file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && std::fclose(file) != 0) throw std::runtime_error("cannot write " + path);
  if (!written) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> MultiImageIcon(const std::vector<int>& sizes) {
  // Each single-image icon is a 6-byte header, one 16-byte entry and the
  // image; the entries are gathered into one directory.
  std::vector<std::vector<std::uint8_t>> singles;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    singles.push_back(Encode(sizes[i], sizes[i],
                             0xFF000000u | (0x400000u * static_cast<std::uint32_t>(i + 1)), "ico"));
  }
  std::vector<std::uint8_t> out = {0, 0, 1, 0, static_cast<std::uint8_t>(sizes.size()), 0};
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
  for (const auto& single : singles) {
    out.insert(out.end(), single.begin() + 6, single.begin() + 18);  // all but the offset
    Append32(out, offset);
    offset += Read32(single, 6 + 8);
  }
  for (const auto& single : singles) {
    const auto image_at = static_cast<std::ptrdiff_t>(Read32(single, 6 + 12));
    out.insert(out.end(), single.begin() + image_at, single.end());
  }
  return out;
}

}  // namespace quelmora::test_pictures
