/*
 * Sorts the command line into a CommandOptions in one pass from left to right, then settles after
 * the loop what the collected flags mean together. The first usage error is kept while the pass
 * goes on, and it becomes the result only at the end. Nothing is printed here: errors go back as
 * text with an action. The switches in the result are views of the caller's argument text, which
 * must outlive them.
 */
#include "programs/linux/command_options.h"

#include <charconv>
#include <string>

namespace quelmora::program {
namespace {

// Accepts `name` as it stands or with one more dash in front, so the name "-root" matches both
// -root and --root.
bool Is(std::string_view argument, std::string_view name) {
  return argument == name ||
         (argument.size() == name.size() + 1 && argument[0] == '-' && argument.substr(1) == name);
}

// --name=VALUE
bool IsWithValue(std::string_view argument, std::string_view name) {
  // The size test comes before the index, so --display alone is not read past its end. --display=
  // does match, with an empty value.
  return argument.starts_with("--") && argument.substr(2).starts_with(name) &&
         argument.size() > name.size() + 2 && argument[name.size() + 2] == '=';
}

// -name=VALUE for one of the options: a mistake, not a Windows-style switch
// (which the first two characters, "-n", would make of it).
bool IsOneDashWithValue(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return false;
  // Without a '=' the count wraps to a huge number and substr takes the whole rest; the npos test
  // in the return then refuses the argument.
  const std::string_view name = argument.substr(1, argument.find('=') - 1);
  return argument.find('=') != std::string_view::npos &&
         (name == "root" || name == "window-id" || name == "display" || name == "when-idle");
}

// Whether the argument after --when-idle is meant as its time: anything but
// a Windows-style switch or another option, so that "-5", "+5" and "abc"
// are said to be bad times rather than other switches.
bool IsMeantAsSeconds(std::string_view next) {
  if (next.empty()) return false;
  const bool signed_number =
      (next[0] == '-' || next[0] == '+') && next.size() > 1 && next[1] >= '0' && next[1] <= '9';
  // After --when-idle, "abc" and "-5" are taken as its value and then refused, while "/s" and
  // "-root" are left for the main loop to read as arguments of their own.
  return signed_number || (next[0] != '-' && next[0] != '/');
}

// The whole text must be the number: "300" passes, while "5s" stops before the end, "0" and
// "40000" are out of range, and a number too large for int sets `error`.
std::optional<int> ParseIdleSeconds(std::string_view text) {
  int seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || text[0] == '+' || text[0] == '-' || error != std::errc() ||
      end != text.data() + text.size() || seconds < 1 ||
      seconds > CommandOptions::kMostIdleSeconds) {
    return std::nullopt;
  }
  return seconds;
}

}  // namespace

std::optional<std::uint32_t> ParseWindowId(std::string_view text) {
  int base = 10;
  // from_chars does not take a 0x prefix itself, so it is cut off here: "0x1A" is read as "1A" in
  // base 16, giving 26. A bare "0x" is too short for this, stays decimal and fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, base);
  if (error != std::errc() || end != text.data() + text.size() || id == 0) return std::nullopt;
  return id;
}

CommandOptions ParseCommandOptions(const std::vector<std::string_view>& arguments,
                                   const char* xscreensaver_window) {
  CommandOptions options;
  bool root = false;
  bool windows_switch = false;
  bool when_idle = false;
  std::optional<std::string> usage_error;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.action = CommandOptions::Action::kHelp;
      return options;
    }
    if (argument == "--version") {
      options.action = CommandOptions::Action::kVersion;
      return options;
    }
    if (usage_error) continue;  // a later --help still answers
    // The value of an option that takes one, as --name=VALUE or the next
    // argument; empty when there is none, with the usage error set.
    const auto value_of = [&](std::string_view name, std::string_view what) {
      std::optional<std::string_view> value;
      if (IsWithValue(argument, name)) {
        value = argument.substr(argument.find('=') + 1);
      } else if (i + 1 < arguments.size()) {
        // Moves the main loop's index too, so that the value is not read again as an argument.
        value = arguments[++i];
      } else {
        usage_error = "option '" + std::string(argument) + "' needs " + std::string(what);
      }
      return value;
    };
    // Drops one dash and lets Is allow a second, so -display and --display both match; the form
    // with '=' needs two dashes.
    const auto takes = [&](std::string_view name) {
      return argument.starts_with('-') &&
             (Is(argument.substr(1), name) || IsWithValue(argument, name));
    };
    if (Is(argument, "-root")) {
      root = true;
    } else if (takes("window-id")) {
      const std::optional<std::string_view> value = value_of("window-id", "a window id");
      if (!value) continue;
      options.window_id = ParseWindowId(*value);
      if (!options.window_id) {
        usage_error = "not a window id: '" + std::string(*value) + "'";
      }
    } else if (takes("display")) {
      const std::optional<std::string_view> value = value_of("display", "a display name");
      if (!value) continue;
      if (value->empty())
        usage_error = "option '" + std::string(argument) + "' needs a display name";
      options.display = *value;
    } else if (takes("when-idle")) {
      // Set before the value is looked for, since the time is optional: without one, idle_seconds
      // keeps its default.
      when_idle = true;
      std::optional<std::string_view> value;
      if (IsWithValue(argument, "when-idle")) {
        value = argument.substr(argument.find('=') + 1);
      } else if (i + 1 < arguments.size() && IsMeantAsSeconds(arguments[i + 1])) {
        value = arguments[++i];
      }
      if (!value) continue;
      const std::optional<int> seconds = ParseIdleSeconds(*value);
      if (seconds) {
        options.idle_seconds = *seconds;
      } else {
        usage_error = "not a number of seconds from 1 to " +
                      std::to_string(CommandOptions::kMostIdleSeconds) + ": '" +
                      std::string(*value) + "'";
      }
    } else if (argument.starts_with("--")) {
      usage_error = "unrecognized option '" + std::string(argument) + "'";
    } else if (IsOneDashWithValue(argument)) {
      const std::size_t equals = argument.find('=');
      // For "-display=:1" the hint reads (write '-display :1' or '--display=:1').
      usage_error = "unrecognized option '" + std::string(argument) + "' (write '-" +
                    std::string(argument.substr(1, equals - 1)) + " " +
                    std::string(argument.substr(equals + 1)) + "' or '-" + std::string(argument) +
                    "')";
    } else {
      // Whatever is left counts as a switch, plain words as well as /s or -s, and is passed on
      // unjudged.
      windows_switch = true;
      options.switches.push_back(argument);
    }
  }
  // Checked after the loop because the other switch may stand on either side of --when-idle. A
  // display name is allowed beside it.
  if (when_idle && !usage_error && (windows_switch || root || options.window_id)) {
    usage_error = "'--when-idle' takes no other switch";
  }
  if (usage_error) {
    options.action = CommandOptions::Action::kUsageError;
    options.error = *usage_error;
    return options;
  }
  // The order decides: an explicit window id goes before $XSCREENSAVER_WINDOW, which is read only
  // with --root or without switches. So "/s" alone passes all three branches, stays kRun and is
  // not hosted, even with the variable set.
  if (when_idle) {
    options.action = CommandOptions::Action::kWhenIdle;
  } else if (options.window_id) {
    options.hosted = true;
  } else if (root || !windows_switch) {
    const std::optional<std::uint32_t> given =
        xscreensaver_window != nullptr ? ParseWindowId(xscreensaver_window) : std::nullopt;
    // A daemon's window that cannot be read is not a reason to do something
    // else in its place (the dialog, the root window).
    if (xscreensaver_window != nullptr && !given) {
      options.action = CommandOptions::Action::kEnvironmentError;
      options.error =
          "$XSCREENSAVER_WINDOW is not a window id: '" + std::string(xscreensaver_window) + "'";
      return options;
    }
    // --root without the variable is hosted with an empty window_id; no arguments and no variable
    // leaves `hosted` false.
    options.hosted = root || given.has_value();
    options.window_id = given;
  }
  return options;
}

}  // namespace quelmora::program
