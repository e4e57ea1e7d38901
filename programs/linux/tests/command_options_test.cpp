#include "programs/linux/command_options.h"

#include <gtest/gtest.h>

#include <string>

#include "programs/linux/arguments.h"

namespace quelmora::program {
namespace {

using Action = CommandOptions::Action;

struct Case {
  std::vector<std::string_view> arguments;
  const char* xscreensaver_window;  // null: unset
  Action action;
  bool hosted;
  // Empty in a hosted row: the root window. Empty in any other row: no window at all.
  std::optional<std::uint32_t> window;
  // When given: the display named, and the switches left, joined.
  std::optional<std::string> display = std::nullopt;
  // Compared after JoinArguments, so "/p" and "12" have to come out as "/p 12"; an empty string
  // demands an empty joined line, while nullopt skips the check.
  std::optional<std::string> switches = std::nullopt;
};

const Case kCases[] = {
    // Help and version win wherever they stand, even after an error.
    Case{{"/s", "--help"}, nullptr, Action::kHelp, false, {}},
    Case{{"-h"}, nullptr, Action::kHelp, false, {}},
    Case{{"--foo", "--version"}, nullptr, Action::kVersion, false, {}},
    Case{{"--saver"}, nullptr, Action::kUsageError, false, {}},
    Case{{"--window-id"}, nullptr, Action::kUsageError, false, {}},
    Case{{"--window-id", "0"}, nullptr, Action::kUsageError, false, {}},
    Case{{"--window-id", "12ab"}, nullptr, Action::kUsageError, false, {}},
    Case{{"--window-id", "-5"}, nullptr, Action::kUsageError, false, {}},
    Case{{"--window-id", "0x100000000"}, nullptr, Action::kUsageError, false, {}},
    // The Windows-style switches pass untouched, whatever they are.
    Case{{"/s"}, nullptr, Action::kRun, false, {}},
    Case{{"-s", "/x"}, nullptr, Action::kRun, false, {}},
    Case{{"/s"}, "0x400001", Action::kRun, false, {}},
    // The window a daemon gives.
    Case{{"--window-id", "0x3a00007"}, nullptr, Action::kRun, true, 0x3a00007},
    Case{{"-window-id", "4194311"}, nullptr, Action::kRun, true, 4194311},
    Case{{"--window-id=0X1F"}, "99", Action::kRun, true, 0x1f},
    Case{{"--root"}, nullptr, Action::kRun, true, {}},
    Case{{"-root"}, "0x400001", Action::kRun, true, 0x400001},
    Case{{}, "0x400001", Action::kRun, true, 0x400001},
    // A daemon's window that is no window id is said, not replaced.
    Case{{}, "garbage", Action::kEnvironmentError, false, {}},
    Case{{"--root"}, "0x", Action::kEnvironmentError, false, {}},
    Case{{"--window-id", "9"}, "garbage", Action::kRun, true, 9},
    Case{{"/s"}, "garbage", Action::kRun, false, {}},
    // The display, as X programs take it; not one of the switches.
    Case{{"-display", ":52", "/s"}, nullptr, Action::kRun, false, {}, ":52", "/s"},
    Case{{"/s", "--display", "unix:3.0"}, nullptr, Action::kRun, false, {}, "unix:3.0", "/s"},
    Case{{"--display=:7", "/p", "12"}, nullptr, Action::kRun, false, {}, ":7", "/p 12"},
    Case{{"-root", "-display", ":1"}, "0x5", Action::kRun, true, 0x5, ":1", ""},
    Case{{"/c"}, nullptr, Action::kRun, false, {}, "", "/c"},
    Case{{"/s", "-display"}, nullptr, Action::kUsageError, false, {}},
    Case{{"--display="}, nullptr, Action::kUsageError, false, {}},
    // One dash and '=' is a mistaken option, not the Windows-style switch
    // its first two characters would make ("-d": nothing at all).
    Case{{"-display=:333", "/s"}, nullptr, Action::kUsageError, false, {}},
    Case{{"-window-id=7"}, nullptr, Action::kUsageError, false, {}},
    Case{{"-when-idle=5"}, nullptr, Action::kUsageError, false, {}},
    Case{{"-root=1"}, nullptr, Action::kUsageError, false, {}},
    Case{{"-d=1"}, nullptr, Action::kRun, false, {}, "", "-d=1"},
    Case{{"/s=1"}, nullptr, Action::kRun, false, {}, "", "/s=1"}};

TEST(CommandOptions, Table) {
  for (const Case& c : kCases) {
    std::string arguments;
    for (const std::string_view argument : c.arguments) arguments.append(argument).append(" ");
    SCOPED_TRACE(arguments + "XSCREENSAVER_WINDOW=" +
                 (c.xscreensaver_window != nullptr ? c.xscreensaver_window : "(unset)"));
    const CommandOptions options = ParseCommandOptions(c.arguments, c.xscreensaver_window);
    EXPECT_EQ(options.action, c.action);
    // Checked both ways: the two error actions must bring a text, and every other action must
    // leave it empty.
    EXPECT_EQ(options.action == Action::kUsageError || options.action == Action::kEnvironmentError,
              !options.error.empty())
        << options.error;
    // Help, version and error rows hold false and {} only to fill the columns; nothing compares
    // them.
    if (c.action != Action::kRun) continue;
    EXPECT_EQ(options.hosted, c.hosted);
    EXPECT_EQ(options.window_id, c.window);
    if (c.display) {
      EXPECT_EQ(options.display, *c.display);
    }
    if (c.switches) {
      EXPECT_EQ(JoinArguments(options.switches), *c.switches);
    }
  }
}

TEST(CommandOptions, WhenIdleTakesOptionalSecondsAndNoSwitch) {
  struct IdleCase {
    std::vector<std::string_view> arguments;
    std::optional<int> seconds;  // empty: a usage error
  };
  const IdleCase cases[] = {
      {{"--when-idle"}, 300},
      {{"--when-idle", "60"}, 60},
      {{"-when-idle", "5"}, 5},
      {{"--when-idle=5"}, 5},
      {{"--when-idle", "32767"}, 32767},
      {{"-display", ":3", "--when-idle", "1"}, 1},
      {{"--when-idle", "0"}, std::nullopt},
      {{"--when-idle", "32768"}, std::nullopt},
      {{"--when-idle", "5s"}, std::nullopt},
      {{"--when-idle", "-5"}, std::nullopt},
      {{"--when-idle", "+5"}, std::nullopt},
      {{"--when-idle", "abc"}, std::nullopt},
      {{"--when-idle="}, std::nullopt},
      {{"--when-idle", "/s"}, std::nullopt},
      {{"--when-idle", "--root"}, std::nullopt},
      {{"--window-id", "7", "--when-idle"}, std::nullopt},
  };
  for (const IdleCase& c : cases) {
    SCOPED_TRACE(JoinArguments(c.arguments));
    // A daemon's window in the environment does not make it hosted.
    const CommandOptions options = ParseCommandOptions(c.arguments, "0x400001");
    if (!c.seconds) {
      EXPECT_EQ(options.action, Action::kUsageError);
      continue;
    }
    EXPECT_EQ(options.action, Action::kWhenIdle) << options.error;
    EXPECT_EQ(options.idle_seconds, *c.seconds);
    EXPECT_FALSE(options.hosted);
  }
}

}  // namespace
}  // namespace quelmora::program
