#pragma once

#include "platform/services/file_system.h"

namespace quelmora::posix {

// The file system through POSIX calls: names are the bytes the system gives
// (UTF-8 on a usual Linux), hidden means a leading dot, and the drives are
// the mounted volumes a user browses (LinuxDrives).
class PosixFileSystem final : public FileSystem {
 public:
  char Separator() const override { return '/'; }
  std::vector<Drive> Drives() override;
  std::string CurrentFolder() override;
  bool CanEnter(const std::string& folder) override;
  FolderListing List(const std::string& folder) override;
  std::optional<FileIdentity> IdentityOf(const std::string& path) override;
};

}  // namespace quelmora::posix
