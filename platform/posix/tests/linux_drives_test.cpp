// The Linux services that need no toolkit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/linux_drives.h"

namespace quelmora::posix {
namespace {

// A mount table goes in as text, so the result does not depend on the machine's own mounts.
TEST(LinuxDrives, OfferTheVolumesAUserBrowses) {
  // The doubled backslash leaves \040 in the table, the octal escape for a space, hence "USB
  // STICK" below.
  const std::string table =
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "/dev/sda2 /boot ext4 rw 0 0\n"
      "/dev/sdb1 /home ext4 rw 0 0\n"
      "/dev/sdc1 /media/u/USB\\040STICK vfat rw 0 0\n"
      "nas:/share /srv/share nfs4 rw 0 0\n"
      "/dev/sdd1 /mnt/backup ext4 rw 0 0\n";
  const auto drives = DrivesFromMountTable(table, "/home/u");
  std::vector<std::string> texts;
  for (const Drive& drive : drives) texts.push_back(drive.Text());
  // Compares order too: table order, with proc, tmpfs and /boot left out.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "/ [system]", "/home [home]", "/media/u/USB STICK [USB STICK]",
                       "/srv/share [network: share]", "/mnt/backup [backup]"}));
  // A home folder with no mount of its own adds no entry.
  EXPECT_EQ(DrivesFromMountTable("/dev/sda1 / ext4 rw 0 0\n", "/root").size(), 1u);
}

}  // namespace
}  // namespace quelmora::posix
