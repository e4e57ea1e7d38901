/*
 * Reads and edits single values in INI text held in memory, leaving the other lines as they are.
 * FindIniValue cuts the text into lines and feeds them to an IniScanner, which follows the current
 * section and stops at the first match. SetIniValue walks the lines by the same section and key
 * rules, then replaces the line found or inserts a new one. Values pass through EscapeIniValue on
 * the way in and UnescapeIniValue on the way out, so the two have to be changed together.
 */
#include "platform/model/ini_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace quelmora {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Lines are cut at \n, so the \r of a \r\n break is still at their end and is dropped here.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The section a "[name]" line opens, if it is one.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  // Blanks inside the brackets belong to the name, and names are compared exactly, case included.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

// The value part of a "key=value" line for `key`, if it is one.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
  const auto equals = line.find('=');
  // The first '=' divides the line, so later ones belong to the value: "a=b=c" gives "b=c" for key
  // a.
  if (equals == std::string_view::npos || Trim(line.substr(0, equals)) != key) return std::nullopt;
  return Trim(line.substr(equals + 1));
}

// The control characters with a letter of their own, as in C.
constexpr std::pair<char, char> kNamedEscapes[] = {
    {'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes UTF-8 in one to three bytes. Callers stay below 0x10000: hex escapes are masked to 16
// bits and three octal digits reach at most 511.
void AppendCodePoint(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// One line of `text` at `at`, without its line break; `at` moves past it.
std::string_view NextLine(std::string_view text, std::size_t& at) {
  const auto end = text.find('\n', at);
  const std::string_view line =
      text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  // `at` moves forward on each call while it is inside the text, so the callers' loops end even
  // when the last line has no break.
  at = end == std::string_view::npos ? text.size() : end + 1;
  return line;
}

}  // namespace

bool IniScanner::Feed(std::string_view line) {
  // A byte order mark would hide a section header on the first line, as the line would not begin
  // with '['.
  if (first_line_ && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    line.remove_prefix(kByteOrderMark.size());
  }
  first_line_ = false;
  if (const auto section = SectionOf(line)) {
    // A section that is opened again further down is searched too, since every header sets this
    // anew.
    in_section_ = *section == section_;
    return false;
  }
  if (!in_section_) return false;
  const auto written = ValueOf(line, key_);
  if (!written) return false;
  value_ = UnescapeIniValue(*written);
  return true;
}

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  IniScanner scanner(section, key);
  for (std::size_t at = 0; at < text.size();) {
    if (scanner.Feed(NextLine(text, at))) return scanner.value();
  }
  return std::nullopt;
}

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
  // A single \r\n anywhere makes new lines end that way; text without one gets \n.
  const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string line = std::string(key) + "=" + EscapeIniValue(value);
  const std::size_t bom =
      text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  bool in_section = false;
  std::size_t insert_at = std::string_view::npos;  // after the section's last non-blank line
  for (std::size_t at = bom; at < text.size();) {
    const std::size_t start = at;
    const std::string_view current = NextLine(text, at);
    if (const auto name = SectionOf(current)) {
      if (in_section) break;  // the section ended without the key
      in_section = *name == section;
      // Starting right after the header gives a place for the key even when the section is empty.
      if (in_section) insert_at = at;
      continue;
    }
    if (!in_section) continue;
    if (ValueOf(current, key)) {
      // `current` still includes its \r, which the replacement would swallow, so it is put back to
      // keep that line's own ending.
      const bool has_cr = !current.empty() && current.back() == '\r';
      std::string edited(text.substr(0, start));
      edited += line;
      if (has_cr) edited.push_back('\r');
      edited += text.substr(start + current.size());
      return edited;
    }
    // Blank lines do not move the place, so a new key joins the others: adding y=2 to section a of
    // "[a]\nx=1\n\n[b]\n" gives "[a]\nx=1\ny=2\n\n[b]\n".
    if (!Trim(current).empty()) insert_at = at;
  }
  std::string edited(text);
  // No such section: it goes at the end after a blank line, with an unfinished last line closed
  // first. Text that is empty or just a byte order mark gets no blank line.
  if (insert_at == std::string_view::npos) {
    if (edited.size() > bom && edited.back() != '\n') edited += eol;
    if (edited.size() > bom) edited += eol;
    return edited + "[" + std::string(section) + "]" + eol + line + eol;
  }
  std::string insert = line + eol;
  if (insert_at == text.size() && text.back() != '\n') insert = eol + insert;
  edited.insert(insert_at, insert);
  return edited;
}

std::string EscapeIniValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool quotes = false;
  bool escape_hex_digit = false;  // a hex escape goes on until a non-hex digit
  // Doubles a leading '@', which UnescapeIniValue turns back into one.
  if (!value.empty() && value.front() == '@') out.push_back('@');
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // The reader takes every hex digit after \x, so byte 1 followed by "a" is written \x01\x61; a
    // plain "a" would be read as part of the first escape. The flag stays set, because the new
    // escape has the same problem.
    if (escape_hex_digit && HexValue(c) >= 0) {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
      continue;
    }
    escape_hex_digit = false;
    switch (c) {
      case ';':
      case ',':
      case '=':
        quotes = true;
        out.push_back(c);
        break;
      case '"':
      case '\\':
        out.push_back('\\');
        out.push_back(c);
        break;
      default:
        if (const auto named = std::find_if(std::begin(kNamedEscapes), std::end(kNamedEscapes),
                                            [c](const auto& escape) { return escape.first == c; });
            named != std::end(kNamedEscapes)) {
          out.push_back('\\');
          out.push_back(named->second);
        } else if (byte < 0x20) {
          out += "\\x";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
          escape_hex_digit = true;
        } else {
          out.push_back(c);
        }
    }
  }
  // Unquoted blanks at either end would be lost to Trim when the value is read back.
  if (quotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
    out = "\"" + out + "\"";
  }
  return out;
}

std::string UnescapeIniValue(std::string_view written) {
  std::string out;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '"') continue;  // quotes only keep blanks and separators in
    // A lone backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 == written.size()) {
      out.push_back(c);
      continue;
    }
    const char e = written[++i];
    switch (e) {
      case 'x': {
        unsigned long code = 0;
        std::size_t digits = 0;
        while (i + 1 < written.size() && HexValue(written[i + 1]) >= 0) {
          // The mask keeps the last four digits, so a long run cannot overflow. With no digits at
          // all, the \x vanishes.
          code = (code * 16 + static_cast<unsigned long>(HexValue(written[++i]))) & 0xFFFF;
          ++digits;
        }
        if (digits > 0) AppendCodePoint(out, code);
        break;
      }
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        unsigned long code = static_cast<unsigned long>(e - '0');
        std::size_t digits = 1;
        // At most three digits are taken: \101 is (1 * 8 + 0) * 8 + 1 = 65, the letter A, and a
        // fourth digit is plain text.
        while (i + 1 < written.size() && written[i + 1] >= '0' && written[i + 1] <= '7' &&
               digits < 3) {
          code = code * 8 + static_cast<unsigned long>(written[++i] - '0');
          ++digits;
        }
        AppendCodePoint(out, code);
        break;
      }
      default: {
        // A letter of a control character, else (\" \' \\ \? and anything
        // unknown) the character itself.
        const auto named = std::find_if(std::begin(kNamedEscapes), std::end(kNamedEscapes),
                                        [e](const auto& escape) { return escape.second == e; });
        out.push_back(named != std::end(kNamedEscapes) ? named->first : e);
      }
    }
  }
  if (out.size() >= 2 && out[0] == '@' && out[1] == '@') out.erase(0, 1);
  return out;
}

}  // namespace quelmora
