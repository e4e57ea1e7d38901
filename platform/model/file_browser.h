#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime_error.h"
#include "platform/services/file_system.h"

// What the drive, folder and file lists show: pure logic over a FileSystem.
namespace quelmora {

// The drives, the current drive and each drive's current folder: the state a
// process keeps (changing folder sets that folder's drive's current folder
// and leaves the current drive alone).
class DriveTable {
 public:
  // `drives` empty: one drive, the file system's root.
  DriveTable(FileSystem& files, std::vector<Drive> drives, const std::string& start_folder);

  FileSystem& files() const { return files_; }
  const std::vector<Drive>& drives() const { return drives_; }
  char separator() const { return separator_; }
  // The drive a list text or a folder path belongs to: an entry's exact text,
  // else the entry whose mount point is the longest leading part of `text`.
  // Nullptr when none is.
  const Drive* DriveOf(std::string_view text) const;
  const Drive& current_drive() const { return drives_[current_]; }
  // The drive's current folder (its mount point until a folder is chosen).
  const std::string& CurrentFolderOf(const Drive& drive) const;
  const std::string& current_folder() const { return CurrentFolderOf(current_drive()); }

  // Makes `drive` (a list text or path) the current drive. Runtime error 68
  // when it is no drive or its folder cannot be entered.
  void ChDrive(std::string_view drive);
  // Makes `folder` its drive's current folder. Runtime error 76 when it
  // cannot be entered.
  void ChDir(const std::string& folder);

 private:
  std::size_t IndexOf(const Drive& drive) const {
    return static_cast<std::size_t>(&drive - drives_.data());
  }
  FileSystem& files_;
  std::vector<Drive> drives_;
  std::vector<std::string> folders_;  // per drive
  std::size_t current_ = 0;
  char separator_;
};

// `folder` made normal: no "." or "..", no empty or trailing separator except
// at the root ("/" or "C:\"). With '\' as separator, '/' counts as one too.
std::string NormalFolder(const std::string& folder, char separator);
// The folder list's entries: each folder from the root down to `folder` (a
// normal path), then `folder`'s own visible subfolders by name.
std::vector<std::string> FolderChain(FileSystem& files, const std::string& folder);
// One row of the folder list as it is shown: the chain from the root down
// to the current folder, each open one indented a step further, then the
// current folder's subfolders, closed, one step deeper still.
struct FolderRow {
  int depth = 0;         // indent steps
  bool open = false;     // in the chain: the current folder or one above it
  bool current = false;  // the list's Path
  std::string name;      // the last element of the path; a root is its whole path
};
// The rows of a folder list whose entries are `entries` (FolderChain's) and
// whose Path is `current`, one per entry in the same order.
std::vector<FolderRow> FolderRows(const std::vector<std::string>& entries,
                                  const std::string& current, char separator);
// The last element of `path`; a path that ends with the separator (a root:
// "/", "C:\") is itself.
std::string LastElement(const std::string& path, char separator);

// Names of `folder`'s visible files matching `pattern` ("*" and "?", letters
// in either case), sorted by name.
std::vector<std::string> MatchingFiles(FileSystem& files, const std::string& folder,
                                       std::string_view pattern);
bool MatchesPattern(std::string_view name, std::string_view pattern);
// Sorts names as the lists show them: letters in either case alike, then by
// bytes so that the order is total.
void SortByName(std::vector<std::string>& names);

}  // namespace quelmora
