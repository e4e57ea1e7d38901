#pragma once

#include <string_view>

namespace quelmora {

// What a command line starts: the saver, the settings dialog, or nothing.
enum class StartMode { kSaver, kSettings, kNothing };

// Judged by the first two characters after leading spaces: "/s" or "/S" the
// saver; "/c", "/C" or nothing the dialog; anything else nothing.
StartMode StartModeOf(std::string_view command_line);

}  // namespace quelmora
