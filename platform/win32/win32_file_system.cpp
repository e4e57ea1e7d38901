/*
 * Answers what a file browser asks of the disk: which drives exist, what a folder holds and
 * whether it can be opened, and which file a path names. Paths come in as UTF-8, are widened for
 * the system calls, and go back out narrowed. Folder searches go through one owner of the search
 * handle, shared by the listing and the check for entry. Failures are reported as an empty, false
 * or fallback result, and no state is kept between calls.
 */
#include "platform/win32/win32_file_system.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace quelmora::win32 {
namespace {

// The pattern that lists every entry of `folder`.
std::wstring AllEntriesOf(const std::string& folder) {
  std::wstring pattern = Wide(folder);
  // "C:\Temp" becomes "C:\Temp\*" and "C:\" becomes "C:\*". An empty pattern gets no separator,
  // since "\*" would list the drive's root instead of the current folder.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  return pattern;
}

// Owns one search. The constructor already fetches the first entry, so a caller checks valid(),
// uses entry(), and only then calls Next(). Copying is barred because two owners would close the
// same handle twice.
class FindHandle {
 public:
  explicit FindHandle(const std::string& folder)
      : handle_(FindFirstFileExW(AllEntriesOf(folder).c_str(), FindExInfoBasic, &entry_,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH)) {}
  ~FindHandle() {
    if (valid()) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  const WIN32_FIND_DATAW& entry() const { return entry_; }
  bool Next() { return FindNextFileW(handle_, &entry_) != 0; }

 private:
  // Must stay declared before handle_: members are initialised in this order, and zeroing the
  // entry after the search began would wipe out the first result.
  WIN32_FIND_DATAW entry_{};
  HANDLE handle_;
};

}  // namespace

std::vector<Drive> Win32FileSystem::Drives() {
  std::vector<Drive> drives;
  const DWORD letters = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for A, so i = 2 tests the value 4 and yields "C:\".
    if ((letters & (1u << i)) == 0) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', L'\0'};
    Drive drive{Narrow(root), {}};
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_NO_ROOT_DIR) continue;
    if (type == DRIVE_FIXED || type == DRIVE_RAMDISK || type == DRIVE_REMOTE) {
      wchar_t label[MAX_PATH + 1] = {};
      if (GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) {
        drive.label = Narrow(label);
      }
    }
    drives.push_back(std::move(drive));
  }
  return drives;
}

std::string Win32FileSystem::CurrentFolder() {
  // With no buffer the call returns the size including the final NUL, on success the second one
  // returns it without: 6, then 5, for "C:\ab". If the folder changes to a longer one in between,
  // the second result is not below `length` and the fallback is used.
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return "C:\\";
  std::wstring folder(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, folder.data());
  if (written == 0 || written >= length) return "C:\\";
  folder.resize(written);
  return Narrow(folder);
}

bool Win32FileSystem::CanEnter(const std::string& folder) {
  const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  // Readable attributes do not prove that the entries may be listed, so a search is tried. No
  // system call may come between it and GetLastError.
  const FindHandle find(folder);
  return find.valid() || GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty drive root
}

FolderListing Win32FileSystem::List(const std::string& folder) {
  FolderListing listing;
  FindHandle find(folder);
  if (!find.valid()) return listing;
  do {
    const WIN32_FIND_DATAW& entry = find.entry();
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    // Entries keep the order in which the system returns them; nothing is sorted here.
    const bool is_folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    (is_folder ? listing.folders : listing.files).push_back(Narrow(name));
  } while (find.Next());
  return listing;
}

std::optional<FileIdentity> Win32FileSystem::IdentityOf(const std::string& path) {
  // A NUL would cut the path short; a path longer than the system opens is
  // refused before Wine spends seconds on it.
  constexpr std::size_t kLongestPath = 32767;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  const std::wstring wide = Wide(path);
  if (wide.size() > kLongestPath) return std::nullopt;
  // No access asked: the file's information only.
  const HANDLE file =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileType(file) == FILE_TYPE_DISK &&
                     GetFileInformationByHandle(file, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  // Joins two 32-bit halves: high 1 and low 0 give 4294967296. Widening comes before the shift,
  // which would otherwise push the high half out of 32 bits.
  const auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  return FileIdentity{
      .volume = info.dwVolumeSerialNumber,
      .index = join(info.nFileIndexHigh, info.nFileIndexLow),
      .size = static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow)),
      // 100 ns units since 1601: compared, never read as a time.
      .modified_ns = static_cast<std::int64_t>(
          join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
}

}  // namespace quelmora::win32
