/*
 * Cuts the program name off a command line in one forward pass and returns a view into the
 * caller's buffer, which must outlive the result.
 */
#include "programs/windows/command_line.h"

namespace quelmora::win32 {

std::wstring_view ArgumentsOf(std::wstring_view command_line) {
  std::size_t at = 0;
  if (!command_line.empty() && command_line[0] == L'"') {
    const std::size_t closing = command_line.find(L'"', 1);
    // Without a closing quote the whole line is the name and the arguments are empty.
    at = closing == std::wstring_view::npos ? command_line.size() : closing + 1;
  } else {
    while (at < command_line.size() && command_line[at] != L' ' && command_line[at] != L'\t') {
      ++at;
    }
  }
  while (at < command_line.size() && (command_line[at] == L' ' || command_line[at] == L'\t')) ++at;
  return command_line.substr(at);
}

}  // namespace quelmora::win32
