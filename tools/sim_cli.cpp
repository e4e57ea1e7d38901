/*
 * Turns the argument list of a simulated run into a SimOptions, and the text of one scheduled
 * event into a SimInput. Options are read from the left until the first argument that is not one;
 * what remains becomes the simulated program's own command line. Each --at value is split into a
 * time and an event, and the event goes through the same parser that callers can use directly.
 * Text that does not parse ends in std::invalid_argument, so a caller gets either a complete
 * result or a message.
 */
#include "tools/sim_cli.h"

#include <charconv>
#include <stdexcept>

namespace quelmora::tools {
namespace {

// Accepts the text only if the whole of it is one number: "12" passes, while "", "12a", " 12" and
// a value too large for Number all throw. An unsigned Number also refuses a minus sign.
template <typename Number>
Number ParseNumber(const std::string& text, const std::string& what) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) {
    throw std::invalid_argument("bad " + what + ": '" + text + "'");
  }
  return value;
}

// Splits at the first separator only, so a surplus one lands in the second half and fails there:
// "1,2,3" becomes "1" and "2,3".
std::pair<int, int> ParsePair(const std::string& text, char separator, const std::string& what) {
  const auto at = text.find(separator);
  if (at == std::string::npos) throw std::invalid_argument("bad " + what + ": '" + text + "'");
  return {ParseNumber<int>(text.substr(0, at), what), ParseNumber<int>(text.substr(at + 1), what)};
}

}  // namespace

SimInput ParseSimEvent(const std::string& text) {
  const auto equals = text.find('=');
  const std::string name = text.substr(0, equals);
  const std::string value = equals == std::string::npos ? "" : text.substr(equals + 1);
  if (name == "cursor" || name == "caret") {
    const auto [x, y] = ParsePair(value, ',', name + " position");
    return {name == "cursor" ? SimInput::Kind::kCursor : SimInput::Kind::kCaret, x, y, 0, {}};
  }
  // Tells "click" from "click=": both leave the value empty, but only the first is a plain click.
  const bool bare = equals == std::string::npos;
  if (name == "click" && bare) return {SimInput::Kind::kClick};
  if (name == "click") {
    const auto open = value.find('(');
    if (open == std::string::npos) {
      if (value.empty()) throw std::invalid_argument("click= needs a control");
      return {SimInput::Kind::kButtonClick, 0, 0, 0, value};
    }
    if (value.back() != ')') throw std::invalid_argument("bad click target: '" + value + "'");
    // For "Image1(2)" the bracket is at 6 and the size is 9, so one character from position 7 is
    // taken: "2". Empty brackets fail as a number.
    const int index = ParseNumber<int>(value.substr(open + 1, value.size() - open - 2), "index");
    return {SimInput::Kind::kImageClick, index, 0, 0, value.substr(0, open)};
  }
  if (name == "key") return {SimInput::Kind::kKey, 0, 0, ParseNumber<int>(value, "key code")};
  if (!bare && !value.empty()) {
    if (name == "drive") return {SimInput::Kind::kDrive, 0, 0, 0, value};
    if (name == "folder") return {SimInput::Kind::kFolder, 0, 0, 0, value};
    if (name == "file") return {SimInput::Kind::kFile, 0, 0, 0, value};
  }
  if (bare && name == "close") return {SimInput::Kind::kClose};
  if (bare && name == "ok") return {SimInput::Kind::kDismiss};
  if (bare && name == "deactivate") return {SimInput::Kind::kDeactivate};
  throw std::invalid_argument("unknown event: '" + text + "'");
}

SimOptions ParseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  std::size_t i = 0;
  // Moves i onto the value, so the loop's own step then passes over it. The value is taken as it
  // stands, even if it begins with "--".
  auto value_of = [&](const std::string& option) -> std::string {
    if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a value");
    return args[++i];
  };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.rfind("--", 0) != 0) break;
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--screen") {
      const auto [w, h] = ParsePair(value_of(arg), 'x', "screen size");
      if (w <= 0 || h <= 0) throw std::invalid_argument("the screen size must be positive");
      options.screen.width_px = w;
      options.screen.height_px = h;
    } else if (arg == "--twips-per-pixel") {
      options.screen.twips_per_pixel = ParseNumber<double>(value_of(arg), "twips per pixel");
      if (options.screen.twips_per_pixel <= 0) {
        throw std::invalid_argument("twips per pixel must be positive");
      }
    } else if (arg == "--for") {
      options.for_ms = ParseNumber<std::int64_t>(value_of(arg), "duration");
    } else if (arg == "--settings") {
      options.settings_file = value_of(arg);
    } else if (arg == "--seed") {
      options.seed = ParseNumber<std::uint32_t>(value_of(arg), "seed");
    } else if (arg == "--drive") {
      const std::string drive = value_of(arg);
      const auto equals = drive.find('=');
      if (equals == std::string::npos || equals == 0 || equals + 1 == drive.size()) {
        throw std::invalid_argument("--drive needs NAME=PATH");
      }
      // The list is created by the first --drive, which keeps "no drives given" distinct from a
      // list.
      if (!options.drives) options.drives.emplace();
      options.drives->push_back({drive.substr(equals + 1), drive.substr(0, equals)});
    } else if (arg == "--window") {
      options.windows.push_back(value_of(arg));
    } else if (arg == "--at") {
      const std::string at_event = value_of(arg);
      // The first colon ends the time, so the event may hold colons of its own.
      const auto colon = at_event.find(':');
      if (colon == std::string::npos) throw std::invalid_argument("--at needs MS:EVENT");
      options.inputs.push_back({ParseNumber<std::int64_t>(at_event.substr(0, colon), "time"),
                                ParseSimEvent(at_event.substr(colon + 1))});
    } else {
      throw std::invalid_argument("unknown option " + arg);
    }
  }
  // After "--", even arguments that look like options arrive here: "-- --for 5" gives "--for 5".
  for (std::size_t first = i; i < args.size(); ++i) {
    if (i > first) options.command_line += ' ';
    options.command_line += args[i];
  }
  return options;
}

}  // namespace quelmora::tools
