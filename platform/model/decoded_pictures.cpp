#include "platform/model/decoded_pictures.h"

namespace quelmora {

std::shared_ptr<const PictureData> DecodedPictures::Read(PictureReader& reader, FileSystem& files,
                                                         const std::string& path) {
  // Asked before the read: a file changed while it is read is decoded
  // again next time, never taken for what it was.
  const std::optional<FileIdentity> identity = files.IdentityOf(path);
  if (data_ && identity && identity_ == identity && path == path_) return data_;
  data_.reset();  // the old pixels go before the new ones come
  identity_.reset();
  auto data = reader.ReadFile(path);
  path_ = path;
  identity_ = identity;
  if (identity) data_ = data;
  return data;
}

}  // namespace quelmora
