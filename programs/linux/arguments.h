#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelmora::program {

// `arguments` joined by single spaces: the command line as the program's
// start-up code reads it.
std::string JoinArguments(const std::vector<std::string_view>& arguments);

// The value of an environment variable; "" when unset.
std::string Environment(const char* name);

// Where the per-user settings files live, for the saver and the dialog
// alike: $XDG_CONFIG_HOME when it is absolute, else ~/.config (the home
// from $HOME, else from the user database).
std::string SettingsFolder();

}  // namespace quelmora::program
