/*
 * Builds a PNG in memory whose compressed data is tiny beside what it inflates to. PngBomb()
 * writes a header with a huge claimed size, has zlib compress zeros, repeats the result up to the
 * requested size and wraps it with Chunk().
 */
#include "platform/pixbuf/tests/png_bomb.h"

#include <zlib.h>

#include <initializer_list>

namespace quelmora::pixbuf {
namespace {

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  PutBig32(png, static_cast<std::uint32_t>(data.size()));
  png.insert(png.end(), body.begin(), body.end());
  // The checksum covers type and data but not the length.
  PutBig32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

}  // namespace

std::vector<std::uint8_t> PngBomb(std::size_t bytes) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBig32(header, 65535);
  PutBig32(header, 65535);
  header.insert(header.end(), {16, 6, 0, 0, 0});  // 16-bit RGBA
  Chunk(png, "IHDR", header);
  // The deflate stream of one mebibyte of zeros after a full flush is the
  // same each time: made twice, and the second repeated.
  z_stream zlib{};
  deflateInit(&zlib, 9);
  std::vector<std::uint8_t> zeros(1 << 20), first(1 << 16), again(1 << 16);
  // The first piece carries the zlib header, so only the second can be repeated. The full flush
  // ends each piece on a byte boundary and forgets earlier input, which lets copies be joined end
  // to end.
  for (std::vector<std::uint8_t>* out : {&first, &again}) {
    zlib.next_in = zeros.data();
    zlib.avail_in = static_cast<uInt>(zeros.size());
    zlib.next_out = out->data();
    zlib.avail_out = static_cast<uInt>(out->size());
    deflate(&zlib, Z_FULL_FLUSH);
    out->resize(out->size() - zlib.avail_out);
  }
  deflateEnd(&zlib);
  std::vector<std::uint8_t> stream = first;
  // Whole pieces only, so the stream stops at or just short of `bytes`.
  while (stream.size() + again.size() <= bytes)
    stream.insert(stream.end(), again.begin(), again.end());
  Chunk(png, "IDAT", stream);
  Chunk(png, "IEND", {});
  return png;
}

}  // namespace quelmora::pixbuf
