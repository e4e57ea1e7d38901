#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::program {

// What the Linux program's own options ask for. The Windows-style switches
// (/s, /c, /p) are not read here: they reach the program's start-up code
// untouched, which keeps their table exactly.
struct CommandOptions {
  enum class Action { kRun, kWhenIdle, kHelp, kVersion, kUsageError, kEnvironmentError };
  Action action = Action::kRun;
  // For kUsageError and kEnvironmentError: one line, without the program's name.
  std::string error;

  // Hosted mode: draw the saver into a window a screen-saver daemon gives.
  bool hosted = false;
  std::optional<std::uint32_t> window_id;  // hosted and empty: the root window
  // The X display from -display NAME; empty: $DISPLAY.
  std::string display;
  // For kWhenIdle: the seconds without input after which the saver starts.
  int idle_seconds = kDefaultIdleSeconds;
  static constexpr int kDefaultIdleSeconds = 300;
  static constexpr int kMostIdleSeconds = 32767;  // the X server's limit
  // The other arguments, in order: the Windows-style switches.
  std::vector<std::string_view> switches;
};

// Reads `arguments` (without the program's name). --help, -h and --version
// win wherever they stand; an unknown --option is a usage error. The window
// comes from --window-id/-window-id ID (decimal or 0x hex), else from
// $XSCREENSAVER_WINDOW (`xscreensaver_window`, null when unset) with
// --root/-root, or with no Windows-style switch at all; --root alone means
// the root window; a $XSCREENSAVER_WINDOW that would be used but is no
// window id is a kEnvironmentError. -display, --display NAME and --display=NAME name the
// display, as every X program takes it. --when-idle [SECONDS] (or
// --when-idle=SECONDS) runs the idle watcher, with no other switch.
CommandOptions ParseCommandOptions(const std::vector<std::string_view>& arguments,
                                   const char* xscreensaver_window);

// An X window id, decimal or 0x hex; empty unless the whole text is one
// number in 1 .. 2^32-1.
std::optional<std::uint32_t> ParseWindowId(std::string_view text);

}  // namespace quelmora::program
