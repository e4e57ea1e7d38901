#include "platform/posix/runtime_titles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quelmora::posix {
namespace {

// A file name that stands for `text` alone, whatever it holds: its bytes in
// hexadecimal, so that no title or display name reaches the path as such.
std::string HexName(std::string_view prefix, std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name(prefix);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    name += kDigits[byte >> 4];
    name += kDigits[byte & 15];
  }
  return name;
}

// Opens (making it when it is missing) the folder `name` in `parent`, only
// when it is a folder of this user's that no one else may enter.
int OpenPrivateFolder(int parent, const std::string& name, std::string& error) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + name + ": " + std::strerror(errno);
    return -1;
  }
  const int folder =
      ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    error = name + " is not a private folder of this user's";
    ::close(folder);
    return -1;
  }
  return folder;
}

}  // namespace

std::unique_ptr<RuntimeTitles> RuntimeTitles::Open(const std::string& runtime_folder,
                                                   std::string_view display, std::string& error) {
  if (runtime_folder.empty() || runtime_folder[0] != '/') {
    error = "XDG_RUNTIME_DIR is not set to an absolute path";
    return nullptr;
  }
  const int runtime = ::open(runtime_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (runtime < 0) {
    error = "cannot open the runtime folder " + runtime_folder + ": " + std::strerror(errno);
    return nullptr;
  }
  const int ours = OpenPrivateFolder(runtime, "quelmora", error);
  ::close(runtime);
  if (ours < 0) return nullptr;
  const int folder = OpenPrivateFolder(ours, HexName("display-", display), error);
  ::close(ours);
  if (folder < 0) return nullptr;
  return std::unique_ptr<RuntimeTitles>(new RuntimeTitles(folder));
}

RuntimeTitles::RuntimeTitles(int folder) : folder_(folder) {}

RuntimeTitles::~RuntimeTitles() {
  for (const auto& [handle, fd] : held_) ::close(fd);
  ::close(folder_);
}

int RuntimeTitles::OpenLock(const std::string& name) const {
  return ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool RuntimeTitles::Exists(std::string_view title) const {
  const int fd = OpenLock(HexName("title-", title));
  if (fd < 0) return false;
  // Each open file has locks of its own, so a window of this copy counts too.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

RuntimeTitles::Handle RuntimeTitles::Hold(std::string_view title) {
  const int fd = OpenLock(HexName("title-", title));
  if (fd < 0) return 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return 0;
  }
  held_[next_handle_] = fd;
  return next_handle_++;
}

RuntimeTitles::Handle RuntimeTitles::HoldStart(int wait_ms) {
  const int fd = OpenLock("start");
  if (fd < 0) return 0;
  // Another copy holds it only while it looks and shows its window.
  for (int waited = 0;; waited += 5) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK || waited >= wait_ms) {
      ::close(fd);
      return 0;
    }
    const timespec pause{0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
  held_[next_handle_] = fd;
  return next_handle_++;
}

void RuntimeTitles::Release(Handle handle) {
  const auto it = held_.find(handle);
  if (it == held_.end()) return;
  ::close(it->second);
  held_.erase(it);
}

}  // namespace quelmora::posix
