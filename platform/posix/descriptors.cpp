#include "platform/posix/descriptors.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quelmora::posix {

bool OutOfDescriptors() {
  // A socket, as a connection to a display would make first.
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    ::close(probe);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

std::string OutOfDescriptorsNote() {
  return OutOfDescriptors() ? " (no file descriptor is left: the limit of open files is reached)"
                            : "";
}

}  // namespace quelmora::posix
