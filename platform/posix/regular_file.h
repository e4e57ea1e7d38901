#pragma once

#include <string>

// Opening files that the user names (pictures, the settings file, the
// journal) so that nothing can make the program wait: a FIFO, a socket or a
// device is refused before anything is read or written.
namespace quelmora::posix {

enum class OpenError { kNone, kMissing, kNotRegular, kDenied };

struct OpenedFile {
  int fd = -1;  // owned by the caller when >= 0
  OpenError error = OpenError::kNone;
};

// Opens `path` (links followed) for reading when it is a regular file.
OpenedFile OpenRegularForReading(const std::string& path);
// Opens `path` (links followed) for writing from its start, creating it
// (mode 0600) when missing, when it is or will be a regular file.
OpenedFile OpenRegularForWriting(const std::string& path);

// Closes the descriptor it holds.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Gives up ownership.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace quelmora::posix
