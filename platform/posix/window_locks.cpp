/*
 * Marks window titles as present through flock locks on files in one private folder. The
 * constructor settles on that folder, and an empty folder_ makes the later calls report nothing
 * seen or held. Programs see each other only when folder and scope agree, since PathOf builds the
 * file name from both. A handle is the open descriptor itself, and closing it drops the lock.
 * Files stay behind after release, so a file's presence means nothing; only its lock counts.
 */
#include "platform/posix/window_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace quelmora::posix {
namespace {

constexpr std::string_view kSuffix = ".lock";

// A folder we may keep locks in: ours, not a link, not open to others.
bool IsPrivateFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  // Mode 0700 passes; 0750 fails, as any group or other bit rules the folder out.
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool IsLockName(std::string_view name) {
  return (name.starts_with("window-") || name.starts_with("start")) && name.ends_with(kSuffix);
}

// Clears what is not a lock file from the names of lock files (a folder, a
// link, a FIFO), so that every copy finds the same free names; false when
// something there cannot be cleared.
bool ClearLockNames(const std::string& folder) {
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsLockName(entry->d_name)) continue;
    struct stat info {};
    // An entry may vanish between readdir and here, which is no failure.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode)) continue;
    // AT_REMOVEDIR removes only an empty folder; a filled one makes this return false.
    const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
    if (::unlinkat(::dirfd(dir.get()), entry->d_name, flags) != 0) return false;
  }
  return true;
}

std::string Escaped(std::string_view text) {
  // Letters and digits as they are; anything else escaped.
  static constexpr char kHex[] = "0123456789abcdef";
  // A slash becomes %2f, so a title cannot leave the folder; "-" and "@" are escaped too, which
  // keeps PathOf's separators distinct.
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '_') {
      name.push_back(c);
    } else {
      name.push_back('%');
      name.push_back(kHex[byte >> 4]);
      name.push_back(kHex[byte & 0xF]);
    }
  }
  return name;
}

int OpenLockFile(const std::string& path) {
  // O_CLOEXEC keeps the descriptor, and so the lock, from programs started by exec; O_NONBLOCK
  // avoids waiting on a FIFO.
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
}

}  // namespace

WindowLocks::WindowLocks(std::vector<std::string> folders, std::string scope)
    : scope_(std::move(scope)) {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    ::mkdir(folder.c_str(), 0700);
    if (!IsPrivateFolder(folder) || !ClearLockNames(folder)) continue;
    // Must be set before the probe, because PathOf reads it.
    folder_ = folder;
    const int probe = OpenLockFile(PathOf("start", ""));
    if (probe >= 0) {
      ::close(probe);
      return;
    }
    folder_.clear();  // no lock file can be made here: a read-only file system, say
  }
}

std::vector<std::string> WindowLocks::DefaultFolders() {
  std::vector<std::string> folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/')
    folders.push_back(std::string(runtime) + "/quelmora");
  folders.push_back("/tmp/quelmora-" + std::to_string(::geteuid()));
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    // The constructor's mkdir makes one level only, so the parent has to exist first.
    const std::string cache = std::string(home) + "/.cache";
    ::mkdir(cache.c_str(), 0700);
    folders.push_back(cache + "/quelmora-locks");
  }
  return folders;
}

std::string WindowLocks::PathOf(std::string_view kind, std::string_view name) const {
  std::string path = folder_;
  path.push_back('/');
  path.append(kind);
  // Kind "window", name "a b" and scope ":0" give window-a%20b@%3a0.lock.
  if (!name.empty()) path.append("-").append(Escaped(name));
  if (!scope_.empty()) path.append("@").append(Escaped(scope_));
  return path.append(kSuffix);
}

bool WindowLocks::Exists(std::string_view title) const {
  if (!usable()) return false;
  const int fd =
      ::open(PathOf("window", title).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  // A shared lock clashes only with an exclusive one, so simultaneous lookups do not mistake each
  // other for a holder. This process's own Hold counts too, being a separate open.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // drops our shared lock, if we got it
  return held;
}

int WindowLocks::Hold(std::string_view title) const {
  if (!usable()) return -1;
  const int fd = OpenLockFile(PathOf("window", title));
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int WindowLocks::HoldStart(int wait_ms) const {
  if (!usable()) return -1;
  const int fd = OpenLockFile(PathOf("start", ""));
  if (fd < 0) return -1;
  // With wait_ms 20 the lock is tried at 0, 5, 10, 15 and 20; with 0, just once.
  for (int waited = 0;; waited += 5) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK || waited >= wait_ms) break;
    const timespec step{0, 5'000'000};
    ::nanosleep(&step, nullptr);
  }
  ::close(fd);
  return -1;
}

void WindowLocks::Release(int handle) {
  if (handle >= 0) ::close(handle);
}

}  // namespace quelmora::posix
