/*
 * Makes one-colour pictures and multi-image icons for tests. Qt's image writer encodes the formats
 * it can, while GIF bytes are built by hand. Icons are first encoded one by one in memory, then
 * merged by copying their directory entries and image data with new offsets. Failures to encode or
 * write throw std::runtime_error.
 */
#include "platform/test_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <stdexcept>

namespace quelmora::test_pictures {
namespace {

QByteArray Encode(int width, int height, std::uint32_t argb, const char* format) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor::fromRgba(argb));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) throw std::runtime_error("cannot encode a test picture");
  return bytes;
}

// Little-endian: bytes 78 56 34 12 give 0x12345678. The cast to unsigned keeps a byte of 0x80 or
// more from spreading its sign over the higher bits.
std::uint32_t Read32(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

void Append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Qt reads GIF but does not write it: a one-colour GIF, its LZW data sent as
// literal codes with a clear code before every pair so the code size stays 3 bits.
QByteArray OneColourGif(int width, int height, std::uint32_t argb) {
  QByteArray out("GIF89a");
  auto put16 = [&](int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
  };
  put16(width);
  put16(height);
  out.append(static_cast<char>(0x80));  // global colour table of 2 entries
  out.append('\0');
  out.append('\0');
  // Entry 0 is the wanted colour without its alpha, and entry 1 is black. Every pixel below uses
  // index 0.
  for (const int shift : {16, 8, 0}) out.append(static_cast<char>((argb >> shift) & 0xFF));
  out.append(3, '\0');
  out.append(',');
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  out.append('\0');
  out.append(static_cast<char>(2));  // minimum code size
  QByteArray data;
  unsigned bits = 0;
  int count = 0;
  // Packs 3-bit codes from the lowest bit up. Two pixels send 4, 0, 0, 5: the first three codes
  // fill byte 0x04 with one bit left over, and the last leaves 0x0A to be flushed after the loop.
  auto code = [&](unsigned c) {
    bits |= c << count;
    count += 3;
    while (count >= 8) {
      data.append(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  for (int pixel = 0; pixel < width * height; ++pixel) {
    if (pixel % 2 == 0) code(4);  // clear
    code(0);
  }
  code(5);  // end of information
  if (count > 0) data.append(static_cast<char>(bits & 0xFF));
  // A block's length must fit in one byte, so 600 bytes go out as 255, 255 and 90. The zero byte
  // after the loop ends the chain.
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const QByteArray block = data.mid(at, 255);
    out.append(static_cast<char>(block.size()));
    out.append(block);
  }
  out.append('\0');
  out.append(';');
  return out;
}

}  // namespace

void WritePictureFile(const std::string& path, int width, int height, std::uint32_t argb,
                      const std::string& format) {
  if (format == "gif") {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(OneColourGif(width, height, argb)) < 0) {
      throw std::runtime_error("cannot write " + path);
    }
    return;
  }
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor::fromRgba(argb));
  QImageWriter writer(QString::fromStdString(path), format.c_str());
  if (!writer.write(image)) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> MultiImageIcon(const std::vector<int>& sizes) {
  // Each single-image icon from Qt is a 6-byte header, one 16-byte entry and
  // the image; the entries are gathered into one directory.
  std::vector<QByteArray> singles;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // The colour tells the images apart: the first three are opaque with red at 0x40, 0x80 and
    // 0xC0.
    singles.push_back(Encode(sizes[i], sizes[i],
                             0xFF000000u | (0x400000u * static_cast<std::uint32_t>(i + 1)), "ico"));
  }
  std::vector<std::uint8_t> out = {0, 0, 1, 0, static_cast<std::uint8_t>(sizes.size()), 0};
  // Image data starts after the whole directory: with two sizes, at 6 + 32 = 38.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
  for (const QByteArray& single : singles) {
    out.insert(out.end(), single.begin() + 6, single.begin() + 18);  // all but the offset
    Append32(out, offset);
    // Bytes 8 to 11 of an entry hold its image's length, so the next image begins right behind
    // this one. The second loop must therefore append the images in the same order.
    offset += Read32(single, 6 + 8);
  }
  for (const QByteArray& single : singles) {
    // The old offset, in the entry's last four bytes, finds the image inside its own single icon.
    const auto image_at = static_cast<qsizetype>(Read32(single, 6 + 12));
    out.insert(out.end(), single.begin() + image_at, single.end());
  }
  return out;
}

}  // namespace quelmora::test_pictures
