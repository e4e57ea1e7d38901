#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

// The per-user settings store kept as INI files (UTF-8, one group per
// section), read and written with QSettings, which replaces a file
// atomically on every write.
namespace quelmora::qt {

class IniSettingsStore final : public SettingsStore {
 public:
  // Each application's settings in `folder`/<application>.conf.
  static IniSettingsStore InFolder(std::string folder) {
    return IniSettingsStore(std::move(folder), true);
  }
  // Every application's settings in the one file `path`.
  static IniSettingsStore SingleFile(std::string path) {
    return IniSettingsStore(std::move(path), false);
  }

  // The file that holds `app`'s settings.
  std::string PathOf(std::string_view app) const;

  // The value of section/key; nullopt when absent, or when the file is
  // missing, unreadable or malformed (such a file is left as it is).
  std::optional<std::string> Read(std::string_view app, std::string_view section,
                                  std::string_view key) override;
  // Stores section/key, keeping every other key the file held that can be
  // read; creates the folder when missing. Throws RuntimeError 75 when the
  // file cannot be written; the previous content is then intact.
  void Write(std::string_view app, std::string_view section, std::string_view key,
             std::string_view value) override;

 private:
  IniSettingsStore(std::string location, bool is_folder)
      : location_(std::move(location)), is_folder_(is_folder) {}
  std::string location_;
  bool is_folder_;
};

}  // namespace quelmora::qt
