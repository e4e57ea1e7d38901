#pragma once

#include "platform/services/file_system.h"

namespace quelmora::win32 {

// The file system through the wide Win32 API: names are UTF-16 converted to
// UTF-8, hidden means the hidden or system attribute, and the drives are the
// logical drives with their letters ("C:\").
class Win32FileSystem final : public FileSystem {
 public:
  char Separator() const override { return '\\'; }
  // Labels come only from fixed, RAM and network drives: asking a removable
  // or optical drive would spin it up or ask for a disk.
  std::vector<Drive> Drives() override;
  std::string CurrentFolder() override;
  bool CanEnter(const std::string& folder) override;
  FolderListing List(const std::string& folder) override;
  // Of a file on a disk only: a device or a pipe has none.
  std::optional<FileIdentity> IdentityOf(const std::string& path) override;
};

}  // namespace quelmora::win32
