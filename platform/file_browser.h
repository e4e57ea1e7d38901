#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime_error.h"

// What the drive, folder and file lists show, on the real file system.
namespace quelmora {

// One entry of the drive list: the folder a volume is mounted on (or a drive
// root) and a label for people.
struct Drive {
  std::string mount;  // "/", "/media/u/USB STICK", "C:\"
  std::string label;
  // What the list shows and what its Drive property reads: the mount point
  // first, so that operations on the drive use the start of the text.
  std::string Text() const { return label.empty() ? mount : mount + " [" + label + "]"; }
};

// The drives, the current drive and each drive's current folder: the state a
// process keeps (changing folder sets that folder's drive's current folder
// and leaves the current drive alone).
class DriveTable {
 public:
  DriveTable(std::vector<Drive> drives, char separator, const std::string& start_folder);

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
  std::vector<Drive> drives_;
  std::vector<std::string> folders_;  // per drive
  std::size_t current_ = 0;
  char separator_;
};

// True when `folder` is a folder this process may list.
bool CanEnter(const std::string& folder);
// `folder` made absolute and normal: no "." or "..", no trailing separator
// except at the root.
std::string NormalFolder(const std::string& folder, char separator);
// The folder list's entries: each folder from the root down to `folder`, then
// `folder`'s own subfolders by name; hidden ones are left out.
std::vector<std::string> FolderChain(const std::string& folder, char separator);
std::vector<std::string> Subfolders(const std::string& folder, char separator);
// Names of `folder`'s files matching `pattern` ("*" and "?", letters in
// either case), sorted by name; hidden files are left out.
std::vector<std::string> MatchingFiles(const std::string& folder, std::string_view pattern);
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace quelmora
