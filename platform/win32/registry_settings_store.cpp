/*
 * Stores text settings as registry values under HKEY_CURRENT_USER. Reading and writing build the
 * same key path and convert it to wide text, so what one writes the other finds. They differ on
 * failure: a read that fails for whatever reason counts as no value, while a failed write throws.
 */
#include "platform/win32/registry_settings_store.h"

#include <windows.h>

#include "platform/runtime_error.h"
#include "platform/win32/wide_text.h"

namespace quelmora::win32 {

// The parts are joined as they are, so a backslash inside `app` or `section` opens a further key
// level.
std::string RegistrySettingsStore::KeyPath(std::string_view app, std::string_view section) const {
  std::string path = root_;
  path.push_back('\\');
  path.append(app);
  path.push_back('\\');
  path.append(section);
  return path;
}

std::optional<std::string> RegistrySettingsStore::Read(std::string_view app,
                                                       std::string_view section,
                                                       std::string_view key) {
  const std::wstring path = Wide(KeyPath(app, section));
  const std::wstring name = Wide(key);
  // RRF_RT_REG_SZ: only a text value counts; the returned text is always
  // terminated, even when the stored one was not.
  DWORD bytes = 0;
  // With no buffer given, this call only asks for the size in bytes.
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // One character more than reported: 10 bytes give 5 + 1 = 6 characters. A value that outgrows
  // this between the two calls makes the second fail and reads as absent.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                   value.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts the terminator and the spare characters, which would otherwise stay in the string as
  // zeros.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return Narrow(value);
}

void RegistrySettingsStore::Write(std::string_view app, std::string_view section,
                                  std::string_view key, std::string_view value) {
  const std::wstring path = Wide(KeyPath(app, section));
  const std::wstring name = Wide(key);
  const std::wstring text = Wide(value);
  HKEY handle = nullptr;
  // Opens the key if it exists, else creates it along with its missing parents.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &handle, nullptr);
  if (status == ERROR_SUCCESS) {
    // The size counts bytes and includes the terminator: "ab" is stored as 6.
    status =
        RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }
  if (status != ERROR_SUCCESS) {
    throw RuntimeError(RuntimeError::kPathFileAccess);
  }
}

}  // namespace quelmora::win32
