#pragma once

#include <string>

namespace quelmora::posix {

// Whether this process can open no more files: its limit of open
// descriptors is reached (or the system's). A connection that fails for
// that reason says so, rather than blame the display.
bool OutOfDescriptors();

// " (no file descriptor is left: the limit of open files is reached)" when
// OutOfDescriptors(), else nothing: for the end of a failure's line.
std::string OutOfDescriptorsNote();

}  // namespace quelmora::posix
