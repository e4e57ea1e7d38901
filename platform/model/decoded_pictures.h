#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/model/picture.h"
#include "platform/services/file_system.h"
#include "platform/services/picture_reader.h"

namespace quelmora {

// The last picture file decoded, kept in front of the platform's reader: a
// file read again while unchanged (the same path, and the same identity as
// the file system tells it) is not decoded again, so that the saver's ten
// images share one copy of the pixels. Another file's pixels replace it,
// and the old ones are let go before the new ones are decoded.
class DecodedPictures {
 public:
  // The picture at `path`, decoded by `reader` unless it is the one held.
  // Throws what the reader throws.
  std::shared_ptr<const PictureData> Read(PictureReader& reader, FileSystem& files,
                                          const std::string& path);

 private:
  std::string path_;
  std::optional<FileIdentity> identity_;
  std::shared_ptr<const PictureData> data_;
};

}  // namespace quelmora
