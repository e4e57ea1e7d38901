#pragma once

#include <optional>
#include <string>
#include <string_view>

// The per-user settings store kept as an INI file (UTF-8, one group per
// section), read and written with QSettings, which replaces the file
// atomically on every write.
namespace quelmora::qt {

class IniSettingsStore {
 public:
  explicit IniSettingsStore(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // The value of section/key; nullopt when absent, or when the file is
  // missing, unreadable or malformed (such a file is left as it is).
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  // Stores section/key, keeping every other key the file held that can be
  // read. Throws RuntimeError 75 when the file cannot be written; the
  // previous content is then intact.
  void Write(std::string_view section, std::string_view key, std::string_view value) const;

 private:
  std::string path_;
};

}  // namespace quelmora::qt
