/*
 * Answers folder and file queries with direct system calls, reporting failure as an empty or false
 * result, or "/" for the current folder, rather than by throwing. List and CanEnter open the
 * folder the same way, and DirPtr closes it on every return path.
 */
#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/posix/linux_drives.h"

namespace quelmora::posix {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Whether the entry is a folder once links are followed, as a user sees it.
bool IsFolder(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  // Some file systems report no type, so those entries need the stat below, as links do. A
  // dangling link fails it and is listed as a file.
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return fstatat(dirfd(dir), entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::vector<Drive> PosixFileSystem::Drives() { return LinuxDrives(); }

std::string PosixFileSystem::CurrentFolder() {
  // With a null buffer glibc allocates the path by malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&free)> folder(getcwd(nullptr, 0), &free);
  return folder ? std::string(folder.get()) : "/";
}

bool PosixFileSystem::CanEnter(const std::string& folder) {
  return DirPtr(opendir(folder.c_str())) != nullptr;
}

FolderListing PosixFileSystem::List(const std::string& folder) {
  FolderListing listing;
  const DirPtr dir(opendir(folder.c_str()));
  if (!dir) return listing;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Also drops "." and "..".
    if (name.empty() || name[0] == '.') continue;
    (IsFolder(dir.get(), *entry) ? listing.folders : listing.files).push_back(name);
  }
  return listing;
}

std::optional<FileIdentity> PosixFileSystem::IdentityOf(const std::string& path) {
  struct stat info {};
  // A NUL would cut the path short and name another file.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  // Whole seconds and the remainder join in one count: 2 s and 5 ns give 2'000'000'005.
  return FileIdentity{
      .volume = static_cast<std::uint64_t>(info.st_dev),
      .index = static_cast<std::uint64_t>(info.st_ino),
      .size = static_cast<std::int64_t>(info.st_size),
      .modified_ns = std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace quelmora::posix
