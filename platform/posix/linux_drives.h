#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/services/file_system.h"

namespace quelmora::posix {

// The volumes a user would browse, from the system's mount table: the root
// file system, the one holding the home folder, removable media (under
// /media, /run/media, /mnt) and network mounts.
std::vector<Drive> LinuxDrives();

// The same choice from the text of a mount table (/proc/self/mounts format).
std::vector<Drive> DrivesFromMountTable(std::string_view table, const std::string& home);

}  // namespace quelmora::posix
