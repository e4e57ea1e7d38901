#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quelmora {

// Decoded pixels of a picture: premultiplication-free 0xAARRGGBB, row-major.
struct PictureData {
  int width = 0;   // pixels
  int height = 0;  // pixels
  std::vector<std::uint32_t> argb;
};

// A picture as image controls hold it: shared, immutable pixels plus where
// they came from, which the journal names ("builtin", "blank" or the path).
class Picture {
 public:
  enum class Source { kNone, kBuiltin, kBlank, kFile };

  Picture() = default;
  Picture(Source source, std::string path, std::shared_ptr<const PictureData> data)
      : source_(source), path_(std::move(path)), data_(std::move(data)) {}

  bool empty() const { return data_ == nullptr; }
  Source source() const { return source_; }
  const std::string& path() const { return path_; }  // only for kFile
  int width_px() const { return data_ ? data_->width : 0; }
  int height_px() const { return data_ ? data_->height : 0; }
  const PictureData* data() const { return data_.get(); }
  const std::shared_ptr<const PictureData>& shared_data() const { return data_; }

 private:
  Source source_ = Source::kNone;
  std::string path_;
  std::shared_ptr<const PictureData> data_;
};

}  // namespace quelmora
