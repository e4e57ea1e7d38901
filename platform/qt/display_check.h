#pragma once

#include <string>

namespace quelmora::qt {

// Whether an X display can be opened (the one $DISPLAY names when `name` is
// empty), asked before Qt is started: Qt ends the process when it cannot.
bool CanOpenDisplay(const std::string& name);

}  // namespace quelmora::qt
