#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/model/file_browser.h"
#include "platform/sim/sim_desktop.h"

// The command line of quelmora-sim.
namespace quelmora::tools {

struct ScheduledInput {
  std::int64_t at_ms;
  SimInput input;
};

struct SimOptions {
  SimDesktop::Screen screen;
  std::optional<std::int64_t> for_ms;  // none: until the program ends
  std::optional<std::string> settings_file;
  std::uint32_t seed = 20260101;
  std::vector<std::string> windows;
  std::optional<std::vector<Drive>> drives;  // none: the machine's own
  std::vector<ScheduledInput> inputs;
  std::string command_line;  // the arguments joined by single spaces
  bool help = false;
};

// Throws std::invalid_argument with a message for the user.
SimOptions ParseSimOptions(const std::vector<std::string>& args);
// "cursor=X,Y", "caret=X,Y", "click", "click=Image1(N)", "click=Command1",
// "key=CODE", "drive=NAME", "folder=PATH", "file=NAME", "close", "deactivate",
// "ok".
SimInput ParseSimEvent(const std::string& text);

inline constexpr const char* kSimUsage =
    "usage: quelmora-sim [--screen WxH] [--twips-per-pixel N] [--for MS] [--settings FILE]\n"
    "                    [--seed N] [--window TITLE]... [--drive NAME=PATH]...\n"
    "                    [--at MS:EVENT]... [--] [ARGUMENTS...]\n"
    "Runs the program on the simulated runtime and prints its journal.\n"
    "EVENT: cursor=X,Y | caret=X,Y | click | click=Image1(N) | click=Command1 | key=CODE\n"
    "       drive=NAME | folder=PATH | file=NAME | close | deactivate | ok\n";

}  // namespace quelmora::tools
