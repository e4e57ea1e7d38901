#pragma once

#include <string>

#include "platform/posix/window_locks.h"

namespace quelmora::program {

// The arguments after the program's name, joined by single spaces: the
// command line as the program's start-up code reads it.
std::string JoinArguments(int argc, char** argv);

// The value of an environment variable; "" when unset.
std::string Environment(const char* name);

// Where the per-user settings files live, for the saver and the dialog
// alike: $XDG_CONFIG_HOME when it is absolute, else ~/.config (the home
// from $HOME, else from the user database).
std::string SettingsFolder();

// Whether `locks` found a folder to keep copies apart in; false, having
// said so on stderr, when it did not (the program must not start then).
bool LocksUsable(const posix::WindowLocks& locks);

}  // namespace quelmora::program
