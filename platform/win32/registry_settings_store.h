#pragma once

#include <string>

#include "platform/services/settings_store.h"

namespace quelmora::win32 {

// The per-user settings in the registry, where the classic forms runtime
// keeps them: HKEY_CURRENT_USER\<root>\<app>\<section>, one REG_SZ value
// per key. A store written there by an earlier copy of the program is read
// as it is.
class RegistrySettingsStore final : public SettingsStore {
 public:
  static constexpr const char* kClassicRoot = "Software\\VB and VBA Program Settings";

  explicit RegistrySettingsStore(std::string root = kClassicRoot) : root_(std::move(root)) {}
  std::optional<std::string> Read(std::string_view app, std::string_view section,
                                  std::string_view key) override;
  void Write(std::string_view app, std::string_view section, std::string_view key,
             std::string_view value) override;

 private:
  std::string KeyPath(std::string_view app, std::string_view section) const;
  std::string root_;
};

}  // namespace quelmora::win32
