#pragma once

#include <memory>
#include <string>

#include "platform/services/file_system.h"
#include "platform/services/picture_reader.h"
#include "platform/services/settings_store.h"

// The machine's own services, for the simulated runtime in tools and tests:
// the build links the set of the platform it targets (on Linux QtGui's
// picture readers, INI files and the POSIX file system).
namespace quelmora::host {

std::unique_ptr<PictureReader> PictureReaderOfHost();
// A settings store kept in the one file `path`, in the platform's file format.
std::unique_ptr<SettingsStore> SettingsFile(const std::string& path);
std::unique_ptr<FileSystem> FileSystemOfHost();

}  // namespace quelmora::host
