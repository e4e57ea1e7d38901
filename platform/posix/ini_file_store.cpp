#include "platform/posix/ini_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/ini_text.h"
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

// Creates `folder` and the folders above it, as mkdir -p does.
void MakeFolders(const std::string& folder) {
  struct stat info {};
  if (folder.empty() || ::stat(folder.c_str(), &info) == 0) return;
  MakeFolders(FolderOf(folder));
  ::mkdir(folder.c_str(), 0700);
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

void IniFileStore::Write(std::string_view app, std::string_view section, std::string_view key,
                         std::string_view value) {
  const std::string path = PathOf(app);
  MakeFolders(FolderOf(path));
  const std::optional<Target> target = TargetOf(path);
  if (!target) CannotWrite();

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
  const std::string folder = FolderOf(target->path);
  std::string temp =
      folder + "/." + target->path.substr(target->path.find_last_of('/') + 1) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) CannotWrite();
  FileDescriptor file(fd);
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
  const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace quelmora::posix
