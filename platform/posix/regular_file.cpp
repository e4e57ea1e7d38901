#include "platform/posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quelmora::posix {
namespace {

OpenError ErrorOf(int error) {
  if (error == ENOENT || error == ENOTDIR) return OpenError::kMissing;
  if (error == ENXIO || error == EISDIR)
    return OpenError::kNotRegular;  // ENXIO: a FIFO nobody reads
  return OpenError::kDenied;
}

// Checks that `fd` is a regular file, then makes it blocking again.
OpenedFile Regular(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return {-1, OpenError::kNotRegular};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {fd, OpenError::kNone};
}

// A path with a NUL in it names no file: the system would read it only up
// to the NUL, which is another file.
bool NamesNoFile(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

}  // namespace

OpenedFile OpenRegularForReading(const std::string& path) {
  if (NamesNoFile(path)) return {-1, OpenError::kMissing};
  // O_NONBLOCK: opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {-1, ErrorOf(errno)};
  return Regular(fd);
}

OpenedFile OpenRegularForWriting(const std::string& path) {
  if (NamesNoFile(path)) return {-1, OpenError::kMissing};
  // Not O_TRUNC: a device must not be touched before it is found to be one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return {-1, ErrorOf(errno)};
  OpenedFile opened = Regular(fd);
  if (opened.fd >= 0 && ::ftruncate(opened.fd, 0) != 0) {
    ::close(opened.fd);
    return {-1, OpenError::kDenied};
  }
  return opened;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quelmora::posix
