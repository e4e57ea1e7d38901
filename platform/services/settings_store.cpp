/*
 * Keeps settings in memory as a vector of joined keys and their values, which reads and writes
 * both search from the front.
 */
#include "platform/services/settings_store.h"

namespace quelmora {

std::string MemorySettingsStore::KeyOf(std::string_view app, std::string_view section,
                                       std::string_view key) {
  // The line feed keeps the parts apart: "ab" with "c" and "a" with "bc" give different keys. That
  // holds as long as the parts contain no line feed themselves.
  std::string joined(app);
  joined.append("\n").append(section).append("\n").append(key);
  return joined;
}

std::optional<std::string> MemorySettingsStore::Read(std::string_view app, std::string_view section,
                                                     std::string_view key) {
  const std::string wanted = KeyOf(app, section, key);
  for (const auto& [stored_key, value] : values_) {
    if (stored_key == wanted) return value;
  }
  return std::nullopt;
}

void MemorySettingsStore::Write(std::string_view app, std::string_view section,
                                std::string_view key, std::string_view value) {
  const std::string wanted = KeyOf(app, section, key);
  for (auto& [stored_key, stored] : values_) {
    if (stored_key == wanted) {
      // Overwriting in place keeps one entry per key, so Read can stop at its first match.
      stored = value;
      return;
    }
  }
  values_.emplace_back(wanted, std::string(value));
}

}  // namespace quelmora
