#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/settings_store.h"

// The per-user settings store on Linux: INI files in the format QSettings
// writes (UTF-8, one group per section), so that files written by earlier
// versions read as before.
namespace quelmora::posix {

class IniFileStore final : public SettingsStore {
 public:
  // Each application's settings in `folder`/<application>.conf.
  static IniFileStore InFolder(std::string folder) { return {std::move(folder), true}; }
  // Every application's settings in the one file `path`.
  static IniFileStore SingleFile(std::string path) { return {std::move(path), false}; }

  // The file that holds `app`'s settings.
  std::string PathOf(std::string_view app) const;

  // The value of section/key, read only as far as its line. Nullopt when it
  // is absent or the file is missing, unreadable or not a regular file
  // (which is then left as it is).
  std::optional<std::string> Read(std::string_view app, std::string_view section,
                                  std::string_view key) override;
  // Replaces the file with a copy in which only section/key's line changed
  // (or was added): every other line, comments included, stays. A link is
  // followed to a regular file, whose content is replaced and the link kept.
  // Creates the folder when missing (and removes what it made if the write
  // then fails), and removes the temporary files of earlier saves that were
  // killed midway. Throws RuntimeError 75, replacing nothing, when the file
  // is not a regular file (a device, a FIFO, a folder, a dangling link),
  // its path is too long for the system, it cannot be read in full, or it
  // cannot be written.
  void Write(std::string_view app, std::string_view section, std::string_view key,
             std::string_view value) override;

 private:
  IniFileStore(std::string location, bool is_folder);
  std::string location_;
  bool is_folder_;
  timespec made_at_{};  // temporary files older than this are other runs'
};

}  // namespace quelmora::posix
