// The Linux host services: gdk-pixbuf, INI files, POSIX.
#include "platform/services/host_services.h"

#include "platform/pixbuf/picture_reader.h"
#include "platform/posix/ini_file_store.h"
#include "platform/posix/posix_file_system.h"

namespace quelmora::host {

// Each call makes a new reader, which the caller owns.
std::unique_ptr<PictureReader> PictureReaderOfHost() {
  return std::make_unique<pixbuf::PixbufPictureReader>();
}

// The store is constructed on the heap from what SingleFile returns for the path.
std::unique_ptr<SettingsStore> SettingsFile(const std::string& path) {
  return std::make_unique<posix::IniFileStore>(posix::IniFileStore::SingleFile(path));
}

// Callers share no instance: each gets its own.
std::unique_ptr<FileSystem> FileSystemOfHost() {
  return std::make_unique<posix::PosixFileSystem>();
}

}  // namespace quelmora::host
