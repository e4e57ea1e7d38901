/*
 * Reads folders for the lists and keeps the state that choosing in them changes. Folder and file
 * names come from one directory walk that skips dot names and sorts, and the two lists differ only
 * in the test they hand to it. The drive table holds one current folder per drive, in the order of
 * the drives, and the index of the current drive. ChDrive moves that index and ChDir rewrites one
 * folder, each after checking that the folder in question opens.
 */
#include "platform/file_browser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace quelmora {
namespace {

// ASCII letters folded to lower case; other bytes, UTF-8 included, as they are.
unsigned char Fold(char c) {
  return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// By name without regard to case, then by bytes so that the order is total.
bool LessByName(const std::string& a, const std::string& b) {
  auto less = [](char x, char y) { return Fold(x) < Fold(y); };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less)) return false;
  // Here the names differ at most in case, and the bytes decide: "A.txt" sorts before "a.txt"
  // because 65 is less than 97.
  return a < b;
}

// Whether `path` lies in the folder `mount` (itself included).
bool IsUnder(std::string_view path, std::string_view mount, char separator) {
  if (path.substr(0, mount.size()) != mount) return false;
  // The prefix must end at a separator: "/media/usb2" is not under "/media/usb". A mount such as
  // "/" already ends with one.
  return path.size() == mount.size() || mount.back() == separator ||
         path[mount.size()] == separator;
}

std::string Join(const std::string& folder, const std::string& name, char separator) {
  return folder.back() == separator ? folder + name : folder + separator + name;
}

template <typename Keep>
std::vector<std::string> ListEntries(const std::string& folder, Keep keep) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be opened gives an end iterator, so the result is an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // An entry whose kind cannot be read counts as no directory instead of throwing: Subfolders
    // drops it, while MatchingFiles still tests its name.
    std::error_code kind_error;
    if (keep(entry, kind_error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), LessByName);
  return names;
}

}  // namespace

bool CanEnter(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator listing(folder, error);
  return !error;
}

std::string NormalFolder(const std::string& folder, char separator) {
  std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == separator) text.pop_back();
  if (text.size() == 2 && text[1] == ':') text.push_back(separator);  // a drive root
  return text;
}

std::vector<std::string> FolderChain(const std::string& folder, char separator) {
  std::vector<std::string> chain;
  std::filesystem::path path(folder);
  for (std::filesystem::path at = path; !at.empty(); at = at.parent_path()) {
    chain.push_back(at.string());
    // A root is its own parent, so without this the walk would not end. A relative path stops at
    // its empty parent instead.
    if (at == at.parent_path()) break;
  }
  std::reverse(chain.begin(), chain.end());
  for (const std::string& name : Subfolders(folder, separator)) {
    chain.push_back(Join(folder, name, separator));
  }
  return chain;
}

std::vector<std::string> Subfolders(const std::string& folder, char /*separator*/) {
  return ListEntries(
      folder, [](const auto& entry, std::error_code& error) { return entry.is_directory(error); });
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    // `skip` may reach the full length, so '*' can take nothing or all that is left. With "a.txt"
    // and "*.txt", skip 0 fails on 'a' against '.', and skip 1 leaves ".txt" to match.
    for (std::size_t skip = 0; skip <= name.size(); ++skip) {
      if (MatchesPattern(name.substr(skip), pattern.substr(1))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && Fold(pattern[0]) != Fold(name[0])) return false;
  return MatchesPattern(name.substr(1), pattern.substr(1));
}

std::vector<std::string> MatchingFiles(const std::string& folder, std::string_view pattern) {
  return ListEntries(folder, [&](const auto& entry, std::error_code& error) {
    return !entry.is_directory(error) && MatchesPattern(entry.path().filename().string(), pattern);
  });
}

DriveTable::DriveTable(std::vector<Drive> drives, char separator, const std::string& start_folder)
    : drives_(std::move(drives)), separator_(separator) {
  // Guarantees at least one drive, so that `current_` = 0 is a valid index from the start.
  if (drives_.empty()) drives_.push_back({std::string(1, separator), {}});
  for (const Drive& drive : drives_) folders_.push_back(drive.mount);
  if (const Drive* start = DriveOf(start_folder)) {
    current_ = IndexOf(*start);
    folders_[current_] = NormalFolder(start_folder, separator_);
  }
}

const Drive* DriveTable::DriveOf(std::string_view text) const {
  const Drive* best = nullptr;
  for (const Drive& drive : drives_) {
    // A labelled text must match whole: in "/media/u [USB]" a space follows the mount, so as a
    // path it would fall to "/".
    if (drive.Text() == text) return &drive;
    if (IsUnder(text, drive.mount, separator_) &&
        (best == nullptr || drive.mount.size() > best->mount.size())) {
      best = &drive;
    }
  }
  return best;
}

// IndexOf subtracts addresses, so `drive` must be an element of this table's drives_, not a copy.
const std::string& DriveTable::CurrentFolderOf(const Drive& drive) const {
  return folders_[IndexOf(drive)];
}

void DriveTable::ChDrive(std::string_view drive) {
  const Drive* found = DriveOf(drive);
  if (found == nullptr || !CanEnter(found->mount)) {
    throw RuntimeError(RuntimeError::kDeviceUnavailable, "Device unavailable");
  }
  current_ = IndexOf(*found);
}

void DriveTable::ChDir(const std::string& folder) {
  const std::string normal = NormalFolder(folder, separator_);
  const Drive* drive = DriveOf(normal);
  if (drive == nullptr || !CanEnter(normal)) {
    throw RuntimeError(RuntimeError::kPathNotFound, "Path not found");
  }
  folders_[IndexOf(*drive)] = normal;
}

}  // namespace quelmora
