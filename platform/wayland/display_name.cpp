/*
 * Checks, before any connection is tried, that a display name leads to a socket path that is
 * absolute and short enough.
 */
#include "platform/wayland/display_name.h"

#include <sys/un.h>

namespace quelmora::wayland {

std::string UnusableDisplayName(const std::string& name, const char* runtime) {
  const bool absolute = !name.empty() && name[0] == '/';
  // A relative name is a socket in the runtime folder.
  if (!absolute && (runtime == nullptr || runtime[0] != '/')) {
    return "XDG_RUNTIME_DIR is not set to an absolute path";
  }
  const std::size_t length = absolute ? name.size() : std::string(runtime).size() + 1 + name.size();
  // The terminating null needs a byte too, so a path that exactly fills the array is refused.
  if (length >= sizeof(sockaddr_un{}.sun_path)) {
    return "its socket's path would be " + std::to_string(length) +
           " characters long, more than a socket's may be";
  }
  return {};
}

}  // namespace quelmora::wayland
