// Fuzzes picture loading: any bytes as a picture file and as an icon held in
// memory. Loading may refuse with a runtime error; it must not crash, hang,
// leak or hand back pixels that do not match the size it reports.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/pixbuf/picture_reader.h"
#include "platform/runtime_error.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

std::string PicturePath() { return quelmora::fuzz::FuzzFolder() + "/picture"; }

void Check(const quelmora::PictureData& data) {
  if (data.width <= 0 || data.height <= 0 || data.width > quelmora::kLargestPictureSide ||
      data.height > quelmora::kLargestPictureSide ||
      data.argb.size() !=
          static_cast<std::size_t>(data.width) * static_cast<std::size_t>(data.height)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(PicturePath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  quelmora::pixbuf::PixbufPictureReader reader;
  try {
    Check(*reader.ReadFile(PicturePath()));
  } catch (const quelmora::RuntimeError&) {
  }
  try {
    Check(*quelmora::pixbuf::ReadIconBytes({data, size}));
  } catch (const quelmora::RuntimeError&) {
  }
  return 0;
}
