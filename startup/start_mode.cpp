/*
 * Cuts a two-character switch out of the command line and maps it to a start mode, so "  /c:123"
 * opens the dialog.
 */
#include "startup/start_mode.h"

namespace quelmora {

StartMode StartModeOf(std::string_view command_line) {
  const auto first = command_line.find_first_not_of(' ');
  // The check comes first because substr throws when its start is npos.
  const std::string_view switch_text =
      first == std::string_view::npos ? std::string_view() : command_line.substr(first, 2);
  if (switch_text == "/S" || switch_text == "/s") return StartMode::kSaver;
  if (switch_text == "/C" || switch_text == "/c" || switch_text.empty()) {
    return StartMode::kSettings;
  }
  return StartMode::kNothing;
}

}  // namespace quelmora
