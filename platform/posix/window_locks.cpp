#include "platform/posix/window_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quelmora::posix {
namespace {

// A folder we may keep locks in: ours, not a link, not open to others.
bool IsPrivateFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

WindowLocks::WindowLocks(std::string folder) : folder_(std::move(folder)) {
  ::mkdir(folder_.c_str(), 0700);
  usable_ = IsPrivateFolder(folder_);
  if (!usable_) {
    std::fprintf(stderr, "quelmora: %s is not a private folder; other copies cannot be seen\n",
                 folder_.c_str());
  }
}

std::string WindowLocks::DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/quelmora";
  return "/tmp/quelmora-" + std::to_string(::geteuid());
}

std::string WindowLocks::PathOf(std::string_view title) const {
  // Titles become file names letter by letter; anything else is escaped.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (const char c : title) {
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
  return folder_ + "/window-" + name + ".lock";
}

bool WindowLocks::Exists(std::string_view title) const {
  if (!usable_) return false;
  const int fd = ::open(PathOf(title).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // drops our shared lock, if we got it
  return held;
}

int WindowLocks::Hold(std::string_view title) const {
  if (!usable_) return -1;
  const int fd = ::open(PathOf(title).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void WindowLocks::Release(int handle) {
  if (handle >= 0) ::close(handle);
}

}  // namespace quelmora::posix
