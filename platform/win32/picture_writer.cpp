// Test pictures written with WIC's encoders; icons, which WIC does not
// write, by hand as 32-bit images with their mask.
#include <windows.h>
// After windows.h, which it needs.
#include <wincodec.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/services/test_pictures.h"
#include "platform/win32/wide_text.h"

namespace quelmora::test_pictures {
namespace {

// Low byte first whatever the host's order: 0x1234 is appended as 34 12. Bits above the sixteenth
// are dropped.
void Append16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
// The low half goes first, which keeps the whole value little-endian.
void Append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Append16(out, value & 0xFFFF);
  Append16(out, value >> 16);
}

// One icon image: a BITMAPINFOHEADER of twice the height, the pixels bottom
// up, then an all-opaque 1-bit mask.
std::vector<std::uint8_t> IconImage(int size, std::uint32_t argb) {
  std::vector<std::uint8_t> image;
  Append32(image, 40);
  Append32(image, static_cast<std::uint32_t>(size));
  Append32(image, static_cast<std::uint32_t>(size * 2));
  Append16(image, 1);
  Append16(image, 32);
  // Compression (0 is BI_RGB), image size, two resolutions and two palette counts: 24 bytes that
  // complete the 40 announced in the first field.
  for (int i = 0; i < 6; ++i) Append32(image, 0);
  // One colour fills the image, so the bottom-up row order makes no difference to the bytes.
  for (int i = 0; i < size * size; ++i) Append32(image, argb);
  // Mask rows hold one bit per pixel, padded to 32 bits: size 16 gives 47 / 32 * 4 = 4 bytes, size
  // 48 gives 79 / 32 * 4 = 8.
  const int mask_row = (size + 31) / 32 * 4;
  image.insert(image.end(), static_cast<std::size_t>(mask_row * size), 0);
  return image;
}

// Lays out a 6-byte header, one 16-byte directory entry per image, then the image bodies. The
// bodies are built first because each entry states its body's length and its offset from the start
// of the file.
std::vector<std::uint8_t> Icon(const std::vector<std::pair<int, std::uint32_t>>& images) {
  std::vector<std::uint8_t> out = {0, 0, 1, 0};
  Append16(out, static_cast<std::uint32_t>(images.size()));
  std::vector<std::vector<std::uint8_t>> bodies;
  for (const auto& [size, argb] : images) bodies.push_back(IconImage(size, argb));
  // The first body follows the whole directory: with two images, at 6 + 32 = 38.
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = images[i].first;
    // The field is a single byte, and the icon format writes 256 as 0.
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);
    out.push_back(0);
    Append16(out, 1);
    Append16(out, 32);
    Append32(out, static_cast<std::uint32_t>(bodies[i].size()));
    Append32(out, offset);
    // A 16-pixel body takes 40 + 1024 + 64 = 1128 bytes, so after a first body at 38 the second
    // starts at 1166.
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  // The bodies must follow in directory order, since the offsets were summed that way.
  for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(std::filesystem::path(win32::Wide(path)), std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one test covers both opening
  // and writing.
  if (!file) throw std::runtime_error("cannot write " + path);
}

void Check(HRESULT result, const std::string& path) {
  if (FAILED(result)) throw std::runtime_error("cannot encode " + path);
}

// Owns one COM reference and gives it up at the end of the scope, also when Check throws halfway
// through Encode. Locals go in reverse order, so the frame is released before its encoder, and the
// encoder before the stream and factory.
template <typename Interface>
struct Released {
  Interface* pointer = nullptr;
  ~Released() {
    if (pointer != nullptr) pointer->Release();
  }
};

// Writes a picture of one colour through the chain factory, stream, encoder, frame. Each step
// needs the one before it, and the first failing step throws with the path in its message.
void Encode(const std::string& path, int width, int height, std::uint32_t argb,
            const GUID& container) {
  // COM must be set up on this thread before CoCreateInstance can work.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Released<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&factory.pointer)),
        path);
  Released<IWICStream> stream;
  Check(factory.pointer->CreateStream(&stream.pointer), path);
  Check(stream.pointer->InitializeFromFilename(win32::Wide(path).c_str(), GENERIC_WRITE), path);
  Released<IWICBitmapEncoder> encoder;
  Check(factory.pointer->CreateEncoder(container, nullptr, &encoder.pointer), path);
  Check(encoder.pointer->Initialize(stream.pointer, WICBitmapEncoderNoCache), path);
  Released<IWICBitmapFrameEncode> frame;
  Check(encoder.pointer->CreateNewFrame(&frame.pointer, nullptr), path);
  Check(frame.pointer->Initialize(nullptr), path);
  Check(frame.pointer->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), path);
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  // The argument goes both ways: the encoder replaces `format` with the nearest one it supports,
  // which is why it is compared below.
  Check(frame.pointer->SetPixelFormat(&format), path);
  // Rows are packed without padding, so the stride is width * 4: 40 bytes for a width of 10.
  const std::vector<std::uint32_t> pixels(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), argb);
  if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
    Check(
        frame.pointer->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width * 4),
                                   static_cast<UINT>(pixels.size() * 4),
                                   const_cast<BYTE*>(reinterpret_cast<const BYTE*>(pixels.data()))),
        path);
  } else {
    // The encoder wants another format (24-bit for JPEG): convert through WIC.
    Released<IWICBitmap> bitmap;
    Check(factory.pointer->CreateBitmapFromMemory(
              static_cast<UINT>(width), static_cast<UINT>(height), GUID_WICPixelFormat32bppBGRA,
              static_cast<UINT>(width * 4), static_cast<UINT>(pixels.size() * 4),
              const_cast<BYTE*>(reinterpret_cast<const BYTE*>(pixels.data())), &bitmap.pointer),
          path);
    Released<IWICBitmapSource> converted;
    Check(WICConvertBitmapSource(format, bitmap.pointer, &converted.pointer), path);
    Check(frame.pointer->WriteSource(converted.pointer, nullptr), path);
  }
  // The frame must be committed before the encoder, whose own commit completes the file.
  Check(frame.pointer->Commit(), path);
  Check(encoder.pointer->Commit(), path);
}

}  // namespace

// Only `format` picks the encoder, matched exactly in lower case; the extension in `path` is not
// looked at.
void WritePictureFile(const std::string& path, int width, int height, std::uint32_t argb,
                      const std::string& format) {
  if (format == "ico") {
    // Only the width is passed on to Icon, so a different height would otherwise be lost silently.
    if (width != height) throw std::runtime_error("icons are square");
    WriteBytes(path, Icon({{width, argb}}));
  } else if (format == "bmp") {
    Encode(path, width, height, argb, GUID_ContainerFormatBmp);
  } else if (format == "png") {
    Encode(path, width, height, argb, GUID_ContainerFormatPng);
  } else if (format == "gif") {
    Encode(path, width, height, argb, GUID_ContainerFormatGif);
  } else if (format == "jpg") {
    Encode(path, width, height, argb, GUID_ContainerFormatJpeg);
  } else {
    throw std::runtime_error("no encoder for " + format);
  }
}

std::vector<std::uint8_t> MultiImageIcon(const std::vector<int>& sizes) {
  std::vector<std::pair<int, std::uint32_t>> images;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Each image gets its own opaque red, so a reader's choice shows in the colour: 0xFF400000,
    // 0xFF800000, 0xFFC00000. The fourth carries into the alpha bits and is black, and the fifth
    // repeats the first.
    images.emplace_back(sizes[i], 0xFF000000u | (0x400000u * static_cast<std::uint32_t>(i + 1)));
  }
  return Icon(images);
}

}  // namespace quelmora::test_pictures
