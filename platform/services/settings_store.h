#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelmora {

// The per-user store of texts kept across runs, by application, section and
// key. Texts are UTF-8.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text; nullopt when absent or when the store cannot be read.
  virtual std::optional<std::string> Read(std::string_view app, std::string_view section,
                                          std::string_view key) = 0;
  // Stores `value`. Throws RuntimeError 75 when the store cannot be written;
  // what it held before is then intact.
  virtual void Write(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) = 0;
};

// A store that lives as long as the object, empty at start.
class MemorySettingsStore final : public SettingsStore {
 public:
  std::optional<std::string> Read(std::string_view app, std::string_view section,
                                  std::string_view key) override;
  void Write(std::string_view app, std::string_view section, std::string_view key,
             std::string_view value) override;

 private:
  static std::string KeyOf(std::string_view app, std::string_view section, std::string_view key);
  std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace quelmora
