/*
 * Small helpers around the command line and environment that keep no state, so each call sees the
 * environment as it is then.
 */
#include "programs/linux/arguments.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quelmora::program {

std::string JoinArguments(const std::vector<std::string_view>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  return joined;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string SettingsFolder() {
  const std::string config = Environment("XDG_CONFIG_HOME");
  // A relative path is passed over, since the folder would otherwise change with the working
  // directory.
  if (!config.empty() && config[0] == '/') return config;
  std::string home = Environment("HOME");
  if (home.empty()) {
    // The entry is in storage owned by the C library and is not freed here.
    const passwd* user = ::getpwuid(::getuid());
    if (user != nullptr && user->pw_dir != nullptr) home = user->pw_dir;
  }
  return home + "/.config";
}

}  // namespace quelmora::program
