// Settings files stay readable both ways between this store and QSettings,
// which wrote them in earlier versions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <filesystem>
#include <string>

#include "platform/posix/ini_file_store.h"

namespace quelmora::posix {
namespace {

// Passes sample values through a settings file in both directions: QSettings writes and
// IniFileStore reads, then the reverse. Both tests start from TempFile, which deletes any file
// left by the previous value, so a stale result cannot pass. The folder name carries the process
// id, keeping parallel runs apart, and TearDownTestSuite must build the same name to remove it.
std::string TempFile(const std::string& name) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("quelmora-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::remove(folder / name);
  return (folder / name).string();
}

class IniCompat : public ::testing::TestWithParam<std::string> {
 protected:
  static void TearDownTestSuite() {
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("quelmora-ini-" + std::to_string(::getpid())));
  }
};

TEST_P(IniCompat, WhatQSettingsWritesReadsBack) {
  const std::string path = TempFile("from-qsettings.conf");
  {
    // The inner block ends the QSettings object before the read, because its destructor writes
    // pending values to disk.
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    settings.setValue("quelmora/saverimage", QString::fromUtf8(GetParam().c_str()));
  }
  EXPECT_EQ(IniFileStore::SingleFile(path).Read("Velmarin", "quelmora", "saverimage"), GetParam());
}

TEST_P(IniCompat, WhatWeWriteQSettingsReadsBack) {
  const std::string path = TempFile("from-us.conf");
  IniFileStore::SingleFile(path).Write("Velmarin", "quelmora", "saverimage", GetParam());
  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  EXPECT_EQ(settings.value("quelmora/saverimage").toString().toStdString(), GetParam());
}

// The values strain the quoting: outer spaces, a comma that QSettings would split into a list, its
// own @ prefix. The control character is followed by 2f, which could pass for more hex digits of
// an escape; the literal is split for the same reason, and 7 counts its bytes.
INSTANTIATE_TEST_SUITE_P(Values, IniCompat,
                         ::testing::Values("1", "/home/u/icons/a.ico", "/home/ユーザー/星 1.ico",
                                           " leading and trailing ", "a,b;c=d", "quote \" here",
                                           "back\\slash", "@at the start", "tab\tand\nnewline",
                                           std::string("ctrl\x01"
                                                       "2f",
                                                       7),
                                           "C:\\Icons\\x.ico"));

}  // namespace
}  // namespace quelmora::posix
