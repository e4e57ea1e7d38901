/*
 * Turns the text of the mount table into the drives a user is offered. LinuxDrives gathers the
 * table and HOME, and DrivesFromMountTable works from those two strings alone. The lines are
 * parsed first, then the home volume is chosen, then the mounts are walked again, because the home
 * mount must be known before repeats can be dropped. Root comes first, a separate home volume
 * next, the rest in table order.
 */
#include "platform/posix/linux_drives.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace quelmora::posix {
namespace {

// Mount points have their blanks written as octal escapes ("\040").
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three digits must follow the backslash, or it is kept as it stands: "My\040Disk" becomes "My
    // Disk".
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool IsUnder(const std::string& path, const std::string& folder) {
  // The slash check keeps "/home2" out of "/home"; "/" already ends in its slash, so any absolute
  // path passes.
  return path == folder ||
         (StartsWith(path, folder) && (folder == "/" || path[folder.size()] == '/'));
}

std::string LastName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::set<std::string> kNetworkTypes = {"nfs",   "nfs4",        "cifs",  "smb3",
                                             "smbfs", "fuse.sshfs",  "sshfs", "davfs",
                                             "afs",   "fuse.rclone", "9p"};

}  // namespace

std::vector<Drive> DrivesFromMountTable(std::string_view table, const std::string& home) {
  struct Mount {
    std::string point;
    std::string type;
  };
  std::vector<Mount> mounts;
  std::istringstream lines{std::string(table)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    // Split before unescaping, so a blank inside a mount point does not end the field.
    if (fields >> device >> point >> type) mounts.push_back({Unescape(point), type});
  }
  std::vector<Drive> drives = {{"/", "system"}};
  // The home folder's volume: the deepest mount holding it.
  std::string home_mount = "/";
  for (const Mount& mount : mounts) {
    if (!home.empty() && IsUnder(home, mount.point) && mount.point.size() > home_mount.size()) {
      home_mount = mount.point;
    }
  }
  if (home_mount != "/") drives.push_back({home_mount, "home"});
  std::set<std::string> seen = {"/", home_mount};
  for (const Mount& mount : mounts) {
    // A point mounted twice is listed once.
    if (seen.count(mount.point)) continue;
    const bool removable = StartsWith(mount.point, "/media/") ||
                           StartsWith(mount.point, "/run/media/") ||
                           StartsWith(mount.point, "/mnt/");
    // Network wins over removable in the label: nfs on /mnt/data shows as "network: data".
    const bool network = kNetworkTypes.count(mount.type) > 0;
    if (!removable && !network) continue;
    drives.push_back(
        {mount.point, network ? "network: " + LastName(mount.point) : LastName(mount.point)});
    seen.insert(mount.point);
  }
  return drives;
}

std::vector<Drive> LinuxDrives() {
  // An unreadable table gives empty text, which still yields the root drive.
  std::ifstream in("/proc/self/mounts");
  std::ostringstream table;
  table << in.rdbuf();
  const char* home = std::getenv("HOME");
  return DrivesFromMountTable(table.str(), home != nullptr ? home : "");
}

}  // namespace quelmora::posix
