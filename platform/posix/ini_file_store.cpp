#include "platform/posix/ini_file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/model/ini_text.h"
#include "platform/posix/regular_file.h"
#include "platform/runtime_error.h"

namespace quelmora::posix {
namespace {

[[noreturn]] void CannotWrite() { throw RuntimeError(RuntimeError::kPathFileAccess); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folders a save makes, so that a save that fails leaves none behind.
class MadeFolders {
 public:
  ~MadeFolders() {
    if (kept_) return;
    // Deepest first; only folders still empty go.
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) ::rmdir(folder->c_str());
  }
  // Makes `folder` and the folders above it that are missing, as mkdir -p
  // does, each looked at once; false when one cannot be made.
  bool Make(const std::string& folder) {
    struct stat info {};
    // The deepest folder that exists, from the end: usually `folder` itself.
    std::size_t end = folder.size();
    while (end > 0 && ::stat(folder.substr(0, end).c_str(), &info) != 0) {
      if (errno != ENOENT) return false;
      end = folder.rfind('/', end - 1);
      if (end == std::string::npos) end = 0;
    }
    if (end > 0 && !S_ISDIR(info.st_mode)) return false;
    while (end < folder.size()) {
      end = folder.find('/', end + 1);
      if (end == std::string::npos) end = folder.size();
      std::string made = folder.substr(0, end);
      if (made.ends_with('/')) continue;  // "//" in the path
      if (::mkdir(made.c_str(), 0700) != 0) return false;
      made_.push_back(std::move(made));
    }
    return true;
  }
  void Keep() { kept_ = true; }

 private:
  std::vector<std::string> made_;
  bool kept_ = false;
};

// Whether a name in the folder is a temporary file of a save of `file`:
// "." + its name + "." + the six characters mkstemp chose.
bool IsTemporaryOf(std::string_view name, std::string_view file) {
  return name.size() == file.size() + 8 && name[0] == '.' && name.substr(1, file.size()) == file &&
         name[file.size() + 1] == '.';
}

// Removes what saves of `file` that were killed midway left in `folder`:
// temporary files made before this store was, that no save holds locked.
void RemoveLeftTemporaries(const std::string& folder, std::string_view file, timespec before) {
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsTemporaryOf(entry->d_name, file)) continue;
    const FileDescriptor left(::openat(::dirfd(dir.get()), entry->d_name,
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (left.get() < 0 || ::fstat(left.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const bool older =
        info.st_mtim.tv_sec < before.tv_sec ||
        (info.st_mtim.tv_sec == before.tv_sec && info.st_mtim.tv_nsec < before.tv_nsec);
    if (older && ::flock(left.get(), LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The whole content of an open file; nullopt when a read fails.
std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// The regular file that a write to `path` must replace: `path` itself or
// the file its link leads to. Nullopt when the write must be refused.
struct Target {
  std::string path;
  bool exists = false;
};
std::optional<Target> TargetOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return std::nullopt;
    return Target{path, false};
  }
  if (S_ISREG(info.st_mode)) return Target{path, true};
  if (!S_ISLNK(info.st_mode)) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real || ::stat(real.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Target{real.get(), true};
}

}  // namespace

std::string IniFileStore::PathOf(std::string_view app) const {
  return is_folder_ ? location_ + "/" + std::string(app) + ".conf" : location_;
}

std::optional<std::string> IniFileStore::Read(std::string_view app, std::string_view section,
                                              std::string_view key) {
  const OpenedFile opened = OpenRegularForReading(PathOf(app));
  if (opened.fd < 0) return std::nullopt;
  const FileDescriptor file(opened.fd);
  // A line longer than any path is none of ours: its bytes are not kept.
  constexpr std::size_t kLongestLine = 65536;
  IniScanner scanner(section, key);
  std::string line;
  bool overlong = false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\n') {
        if (line.size() < kLongestLine) {
          line.push_back(buffer[i]);
        } else {
          overlong = true;
        }
        continue;
      }
      if (!overlong && scanner.Feed(line)) return scanner.value();
      line.clear();
      overlong = false;
    }
  }
  if (!overlong && !line.empty() && scanner.Feed(line)) return scanner.value();
  return std::nullopt;
}

IniFileStore::IniFileStore(std::string location, bool is_folder)
    : location_(std::move(location)), is_folder_(is_folder) {
  ::clock_gettime(CLOCK_REALTIME, &made_at_);
}

void IniFileStore::Write(std::string_view app, std::string_view section, std::string_view key,
                         std::string_view value) {
  const std::string path = PathOf(app);
  // A path the system cannot open is refused before anything is made for it.
  if (path.size() + sizeof ".XXXXXX." >= PATH_MAX || path.find('\0') != std::string::npos) {
    CannotWrite();
  }
  MadeFolders folders;
  if (!folders.Make(FolderOf(path))) CannotWrite();
  const std::optional<Target> target = TargetOf(path);
  if (!target) CannotWrite();

  // A file the user may not write stays as it is, though the folder would
  // let a new one be renamed over it: it was made read-only to be kept.
  if (target->exists && ::faccessat(AT_FDCWD, target->path.c_str(), W_OK, AT_EACCESS) != 0) {
    CannotWrite();
  }
  std::string old_text;
  struct stat old_info {};
  if (target->exists) {
    const OpenedFile opened = OpenRegularForReading(target->path);
    if (opened.fd < 0) CannotWrite();
    const FileDescriptor file(opened.fd);
    std::optional<std::string> text = ReadAll(file.get());
    if (!text || ::fstat(file.get(), &old_info) != 0) CannotWrite();
    old_text = std::move(*text);
  }
  const std::string new_text = SetIniValue(old_text, section, key, value);

  // A new file beside the target, renamed over it once complete, so that a
  // failure at any step leaves the old content in place.
  // Held locked while it is written, so that another save can tell it from
  // one left by a save that was killed.
  const std::string folder = FolderOf(target->path);
  const std::string name = target->path.substr(target->path.find_last_of('/') + 1);
  RemoveLeftTemporaries(folder, name, made_at_);
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) CannotWrite();
  FileDescriptor file(fd);
  ::flock(fd, LOCK_EX | LOCK_NB);
  bool done = WriteAll(fd, new_text);
  if (done && target->exists) {
    ::fchmod(fd, old_info.st_mode & 07777);
    if (::fchown(fd, old_info.st_uid, old_info.st_gid) != 0) {
      // Only root may give the file back to its owner; anyone else owns it already.
    }
  } else if (done) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  done = done && ::fsync(fd) == 0;
  done = done && ::close(file.release()) == 0;
  done = done && ::rename(temp.c_str(), target->path.c_str()) == 0;
  if (!done) {
    ::unlink(temp.c_str());
    CannotWrite();
  }
  folders.Keep();
  const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace quelmora::posix
