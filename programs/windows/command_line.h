#pragma once

#include <string_view>

namespace quelmora::win32 {

// The arguments of a process's command line (GetCommandLineW), as the user
// gave them: the program name skipped by the system's own rule (a quoted
// name runs to the next quote, any other to the first space or tab), then
// the spaces and tabs before the first argument.
std::wstring_view ArgumentsOf(std::wstring_view command_line);

}  // namespace quelmora::win32
