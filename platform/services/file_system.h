#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the drive, folder and file lists need from the machine's file system.
// Paths and names are narrow strings that round-trip exactly: UTF-8 converted
// from the wide API on Windows (never the narrow code page), the system's own
// bytes on Linux (usually UTF-8, but any bytes but '/' and NUL).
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

// The visible entries of one folder, by kind, in no particular order.
struct FolderListing {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// What tells one state of one file from any other: the same file (volume
// and index) with the same size and time of last change.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file system as the lists browse it. Never raises: what cannot be read
// is simply not there.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The separator of folder paths: '/' or '\'.
  virtual char Separator() const = 0;
  // The volumes a user would browse; may be empty.
  virtual std::vector<Drive> Drives() = 0;
  // The process's current folder as an absolute path; the root when unknown.
  virtual std::string CurrentFolder() = 0;
  // True when `folder` exists and this process may list it.
  virtual bool CanEnter(const std::string& folder) = 0;
  // The names of `folder`'s entries, hidden ones left out by the platform's
  // rule (a leading dot on Linux); empty when it cannot be listed.
  virtual FolderListing List(const std::string& folder) = 0;
  // The identity of the regular file at `path` as it is now; none when there
  // is no such file or the system cannot tell (then nothing is reused).
  virtual std::optional<FileIdentity> IdentityOf(const std::string& /*path*/) {
    return std::nullopt;
  }
};

}  // namespace quelmora
