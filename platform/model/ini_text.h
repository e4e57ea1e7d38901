#pragma once

#include <optional>
#include <string>
#include <string_view>

// The INI text of a settings file, as QSettings writes it and as people
// edit it: "[section]" groups of "key=value" lines. Reading is tolerant (a
// byte-order mark, comments, blank and stray lines, CR LF endings); an edit
// changes one line and keeps every other byte of the file.
namespace quelmora {

// Finds section/key line by line: feed it the file's lines in order.
class IniScanner {
 public:
  IniScanner(std::string_view section, std::string_view key) : section_(section), key_(key) {}
  // Takes the next line (without its line break). True once the key's line
  // has been seen; value() is then its text.
  bool Feed(std::string_view line);
  const std::string& value() const { return value_; }

 private:
  std::string section_;
  std::string key_;
  bool in_section_ = false;
  bool first_line_ = true;
  std::string value_;
};

// The value of section/key in `text`, or nullopt.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);
// `text` with section/key set to `value`: the key's first line in the
// section replaced, or a line added at the section's end, or the section
// added at the end of the text.
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);

// A value as QSettings writes it: backslash escapes for controls, quotes
// and backslashes, double quotes around it when it holds ';', ',' or '=' or
// starts or ends with a blank, a leading '@' doubled. Other bytes (UTF-8 or
// not) as they are.
std::string EscapeIniValue(std::string_view value);
// The text of a written value: quotes and escapes undone.
std::string UnescapeIniValue(std::string_view written);

}  // namespace quelmora
