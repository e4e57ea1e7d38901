// The Linux host services: QtGui, INI files through QSettings, POSIX.
#include "platform/host_services.h"

#include "platform/posix/ini_file_store.h"
#include "platform/posix/posix_file_system.h"
#include "platform/qt/picture_reader.h"

namespace quelmora::host {

std::unique_ptr<PictureReader> PictureReaderOfHost() {
  return std::make_unique<qt::QtPictureReader>();
}

std::unique_ptr<SettingsStore> SettingsFile(const std::string& path) {
  return std::make_unique<posix::IniFileStore>(posix::IniFileStore::SingleFile(path));
}

std::unique_ptr<FileSystem> FileSystemOfHost() {
  return std::make_unique<posix::PosixFileSystem>();
}

}  // namespace quelmora::host
