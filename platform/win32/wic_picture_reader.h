#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/services/picture_reader.h"

struct IWICImagingFactory;

namespace quelmora::win32 {

// Decodes pictures with the Windows Imaging Component: ICO (its first
// image), BMP, PNG, GIF and JPEG, the format judged by content. The file is
// opened by its wide name and must be a file on a disk (a device or a pipe
// is refused with 75). The first read loads COM and WIC and initialises COM
// on the calling thread, for the reader's lifetime.
class WicPictureReader final : public PictureReader {
 public:
  WicPictureReader();
  ~WicPictureReader() override;
  WicPictureReader(const WicPictureReader&) = delete;
  WicPictureReader& operator=(const WicPictureReader&) = delete;

  std::shared_ptr<const PictureData> ReadFile(const std::string& path) override;
  std::shared_ptr<const PictureData> ReadIcon(std::span<const std::uint8_t> bytes) override;

 private:
  std::shared_ptr<const PictureData> Decode(std::span<const std::uint8_t> bytes, bool icon_only);

  IWICImagingFactory* Factory();

  bool tried_ = false;
  IWICImagingFactory* factory_ = nullptr;
  void(__stdcall* uninitialise_)() = nullptr;  // CoUninitialize, once COM is initialised here
};

}  // namespace quelmora::win32
