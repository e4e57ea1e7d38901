// The Windows host services: WIC, the registry, the wide file API.
#include "platform/services/host_services.h"

#include "platform/win32/registry_settings_store.h"
#include "platform/win32/wic_picture_reader.h"
#include "platform/win32/win32_file_system.h"

namespace quelmora::host {

std::unique_ptr<PictureReader> PictureReaderOfHost() {
  return std::make_unique<win32::WicPictureReader>();
}

// Windows keeps settings in the registry: the store "in the file" `path` is
// a key of its own named after the path, under HKEY_CURRENT_USER.
std::unique_ptr<SettingsStore> SettingsFile(const std::string& path) {
  std::string key = "Software\\quelmora\\settings files\\";
  for (const char c : path) key.push_back(c == '\\' ? '/' : c);
  return std::make_unique<win32::RegistrySettingsStore>(key);
}

std::unique_ptr<FileSystem> FileSystemOfHost() {
  return std::make_unique<win32::Win32FileSystem>();
}

}  // namespace quelmora::host
