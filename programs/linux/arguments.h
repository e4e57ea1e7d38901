#pragma once

#include <string>

namespace quelmora::program {

// The arguments after the program's name, joined by single spaces: the
// command line as the program's start-up code reads it.
std::string JoinArguments(int argc, char** argv);

// The value of an environment variable; "" when unset.
std::string Environment(const char* name);

}  // namespace quelmora::program
