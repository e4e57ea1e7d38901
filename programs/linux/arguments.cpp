#include "programs/linux/arguments.h"

#include <cstdio>
#include <cstdlib>

namespace quelmora::program {

std::string JoinArguments(int argc, char** argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool LocksUsable(const posix::WindowLocks& locks) {
  if (locks.usable()) return true;
  std::fprintf(stderr,
               "quelmora: no private folder for the lock files that keep copies apart "
               "(tried $XDG_RUNTIME_DIR/quelmora, /tmp/quelmora-UID, ~/.cache/quelmora-locks); "
               "not starting\n");
  return false;
}

}  // namespace quelmora::program
