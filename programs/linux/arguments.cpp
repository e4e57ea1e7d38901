#include "programs/linux/arguments.h"

#include <pwd.h>
#include <unistd.h>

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

std::string SettingsFolder() {
  const std::string config = Environment("XDG_CONFIG_HOME");
  if (!config.empty() && config[0] == '/') return config;
  std::string home = Environment("HOME");
  if (home.empty()) {
    const passwd* user = ::getpwuid(::getuid());
    if (user != nullptr && user->pw_dir != nullptr) home = user->pw_dir;
  }
  return home + "/.config";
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
