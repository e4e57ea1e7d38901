/*
 * Works on folder paths as text and asks the file system only for listings and for whether a
 * folder can be entered. NormalFolder gives a path the form that the other functions count on:
 * they cut and compare at the one separator and expect a trailing one only on a root. DriveTable
 * normalizes a folder, finds its drive by mount point and keeps the folder in a table that runs
 * parallel to the drives. FolderChain and FolderRows work as a pair, the second telling chain from
 * subfolders by where the current folder stands in the first one's result.
 */
#include "platform/model/file_browser.h"

#include <algorithm>
#include <cctype>

namespace quelmora {
namespace {

// ASCII letters folded to lower case; other bytes, UTF-8 included, as they are.
unsigned char Fold(char c) {
  // The inner cast is needed because tolower is undefined for negative values other than EOF,
  // which UTF-8 bytes can be where char is signed.
  return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// Compares folded names in both directions first; only names alike in all but case reach the byte
// comparison. So "a" comes before "B", while "B" comes before "b".
bool LessByName(const std::string& a, const std::string& b) {
  auto less = [](char x, char y) { return Fold(x) < Fold(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less)) return false;
  return a < b;
}

// Whether `path` lies in the folder `mount` (itself included). Windows paths
// ('\\' separator) ignore the case of letters.
bool IsUnder(std::string_view path, std::string_view mount, char separator) {
  if (mount.empty() || path.size() < mount.size()) return false;
  const std::string_view start = path.substr(0, mount.size());
  const bool same = separator == '\\'
                        ? std::equal(start.begin(), start.end(), mount.begin(),
                                     [](char a, char b) { return Fold(a) == Fold(b); })
                        : start == mount;
  if (!same) return false;
  // The match must end at a folder boundary: "/media/usb2" starts with "/media/usb" but is not
  // under it, as the next character is '2'. A mount that ends with the separator, such as "/", has
  // its boundary already.
  return path.size() == mount.size() || mount.back() == separator ||
         path[mount.size()] == separator;
}

// A root already ends with the separator, so none is added there. `folder` must not be empty,
// since its last character is read.
std::string Join(const std::string& folder, const std::string& name, char separator) {
  return folder.back() == separator ? folder + name : folder + separator + name;
}

bool IsSeparator(char c, char separator) {
  return c == separator || (separator == '\\' && c == '/');
}

// The root that starts `path`: "/", "\", "C:\" or "C:" (a drive's current
// folder, kept as it is), or "" for a relative path.
std::string RootOf(const std::string& path, char separator) {
  const bool drive = separator == '\\' && path.size() >= 2 && path[1] == ':' &&
                     std::isalpha(static_cast<unsigned char>(path[0]));
  if (drive) {
    // Drive letters in upper case, as the drive list names them.
    std::string root{static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), ':'};
    // "c:/x" gives "C:\" and "c:x" gives "C:", so the root is as long as the text it replaces and
    // callers can go on reading at root.size(). For a bare "c:" the root is one longer than the
    // path, which their loops take as nothing left to read.
    if (path.size() == 2 || IsSeparator(path[2], separator)) root.push_back(separator);
    return root;
  }
  if (!path.empty() && IsSeparator(path[0], separator)) return std::string(1, separator);
  return {};
}

}  // namespace

void SortByName(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), LessByName);
}

// Splits what follows the root into parts, resolving "." and ".." as each part ends, then joins
// them again. It works on the text alone, so the folder need not exist and links are not followed.
std::string NormalFolder(const std::string& folder, char separator) {
  const std::string root = RootOf(folder, separator);
  std::vector<std::string> parts;
  std::string part;
  auto take = [&] {
    // A ".." removes the part before it, and at a root it is dropped: "/a/../../b" becomes "/b".
    // In "../../x" there is nothing to remove, so both stay.
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (root.empty()) {
        parts.push_back(part);  // a relative path keeps its leading ".."
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (std::size_t i = root.size(); i < folder.size(); ++i) {
    if (IsSeparator(folder[i], separator)) {
      take();
    } else {
      part.push_back(folder[i]);
    }
  }
  // The last part has no separator after it, so it is taken here.
  take();
  // A relative path that cancels out, such as "a/..", would otherwise become empty text.
  if (root.empty() && parts.empty()) return std::string(1, '.');
  std::string text = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // No separator goes before the first part: "C:\" brings its own, and adding one to "C:" would
    // turn a path relative to the drive's current folder into one from its root.
    if (i > 0) text.push_back(separator);
    text.append(parts[i]);
  }
  return text;
}

std::vector<std::string> FolderChain(FileSystem& files, const std::string& folder) {
  const char separator = files.Separator();
  const std::string root = RootOf(folder, separator);
  std::vector<std::string> chain;
  if (!root.empty()) chain.push_back(root);
  // Each separator after the root, and the end of the text, closes one ancestor: "/home/pics"
  // gives "/", "/home" and "/home/pics". For the root alone, i equals root.size() at the end, so
  // it is not listed twice.
  for (std::size_t i = root.size(); i <= folder.size(); ++i) {
    if (i == folder.size() || folder[i] == separator) {
      if (i > root.size()) chain.push_back(folder.substr(0, i));
    }
  }
  std::vector<std::string> subfolders = files.List(folder).folders;
  SortByName(subfolders);
  for (const std::string& name : subfolders) chain.push_back(Join(folder, name, separator));
  return chain;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    // Lets the star take 0, 1, 2 and more characters until the rest fits: "*.bmp" matches "a.bmp"
    // once it has taken 1. Going up to name.size() inclusive lets a final star take everything.
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (MatchesPattern(name.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && Fold(pattern[0]) != Fold(name[0])) return false;
  return MatchesPattern(name.substr(1), pattern.substr(1));
}

std::vector<std::string> MatchingFiles(FileSystem& files, const std::string& folder,
                                       std::string_view pattern) {
  std::vector<std::string> names = files.List(folder).files;
  std::erase_if(names, [&](const std::string& name) { return !MatchesPattern(name, pattern); });
  SortByName(names);
  return names;
}

DriveTable::DriveTable(FileSystem& files, std::vector<Drive> drives,
                       const std::string& start_folder)
    : files_(files), drives_(std::move(drives)), separator_(files.Separator()) {
  if (drives_.empty()) drives_.push_back({std::string(1, separator_), {}});
  // folders_ must keep the order and length of drives_, since one index serves both.
  for (const Drive& drive : drives_) folders_.push_back(drive.mount);
  const std::string start = NormalFolder(start_folder, separator_);
  // A start folder on none of the drives leaves the first drive current, at its mount point.
  if (const Drive* drive = DriveOf(start)) {
    current_ = IndexOf(*drive);
    folders_[current_] = start;
  }
}

const Drive* DriveTable::DriveOf(std::string_view text) const {
  const Drive* best = nullptr;
  for (const Drive& drive : drives_) {
    if (drive.Text() == text) return &drive;
    // With mounts "/" and "/media/usb", the path "/media/usb/x" lies under both, and the longer
    // mount wins whatever the order of the drives.
    if (IsUnder(text, drive.mount, separator_) &&
        (best == nullptr || drive.mount.size() > best->mount.size())) {
      best = &drive;
    }
  }
  return best;
}

// `drive` must be an element of drives_, not a copy, because IndexOf works from its address.
const std::string& DriveTable::CurrentFolderOf(const Drive& drive) const {
  return folders_[IndexOf(drive)];
}

void DriveTable::ChDrive(std::string_view drive) {
  const Drive* found = DriveOf(drive);
  // Both tests come before the assignment, so a refused drive leaves the current one as it was.
  if (found == nullptr || !files_.CanEnter(found->mount)) {
    throw RuntimeError(RuntimeError::kDeviceUnavailable);
  }
  current_ = IndexOf(*found);
}

void DriveTable::ChDir(const std::string& folder) {
  const std::string normal = NormalFolder(folder, separator_);
  const Drive* drive = DriveOf(normal);
  if (drive == nullptr || !files_.CanEnter(normal)) {
    throw RuntimeError(RuntimeError::kPathNotFound);
  }
  folders_[IndexOf(*drive)] = normal;
}

std::string LastElement(const std::string& path, char separator) {
  const auto at = path.find_last_of(separator);
  if (at == std::string::npos || at + 1 == path.size()) return path;
  return path.substr(at + 1);
}

std::vector<FolderRow> FolderRows(const std::vector<std::string>& entries,
                                  const std::string& current, char separator) {
  std::vector<FolderRow> rows;
  rows.reserve(entries.size());
  // The entries up to the current folder are its chain; the rest its subfolders.
  const auto at = std::find(entries.begin(), entries.end(), current);
  // When `current` is not among the entries the chain is 0 long: every row is then closed at depth
  // 0 and none is current.
  const std::size_t chain =
      at == entries.end() ? 0 : static_cast<std::size_t>(at - entries.begin()) + 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool open = i < chain;
    // For "/", "/home", "/home/pics" (current) and "/home/pics/old", the chain is 3 long and the
    // depths are 0, 1, 2 and 3. All subfolders share the depth 3.
    rows.push_back({.depth = static_cast<int>(open ? i : chain),
                    .open = open,
                    .current = i + 1 == chain,
                    .name = LastElement(entries[i], separator)});
  }
  return rows;
}

}  // namespace quelmora
