// The INI settings store that the simulated and the Linux runtimes share.
#include "platform/qt/ini_settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime_error.h"
#include "tests/sim_program.h"

namespace quelmora::testing {
namespace {

TEST(IniSettingsStore, WritesAGroupPerSectionInUtf8AndReadsItBack) {
  const std::string path = TempFolder() + "/Velmarin.conf";
  qt::IniSettingsStore store = qt::IniSettingsStore::SingleFile(path);
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), std::nullopt) << "no file yet";
  const std::string picked = "/home/ユーザー/My Icons/星 1.ico";
  store.Write("Velmarin", "quelmora", "saverimage", picked);
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), picked);
  const std::string text = ReadFileText(path);
  EXPECT_NE(text.find("[quelmora]"), std::string::npos) << text;
  EXPECT_NE(text.find("saverimage="), std::string::npos) << text;
  EXPECT_NE(text.find("ユーザー"), std::string::npos) << "stored as UTF-8: " << text;
  store.Write("Velmarin", "quelmora", "saverimage", "1");
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "1");
}

TEST(IniSettingsStore, AMalformedFileReadsAsAbsentAndIsLeftAlone) {
  const std::string path = TempFolder() + "/Velmarin.conf";
  const std::string garbage = "[quelmora\nsaverimage\n\xff\xfe=";
  std::ofstream(path, std::ios::binary) << garbage;
  EXPECT_EQ(qt::IniSettingsStore::SingleFile(path).Read("Velmarin", "quelmora", "saverimage"),
            std::nullopt);
  EXPECT_EQ(ReadFileText(path), garbage);
  // Saving replaces it with a readable file that holds the new value.
  qt::IniSettingsStore::SingleFile(path).Write("Velmarin", "quelmora", "saverimage", "/a.ico");
  EXPECT_EQ(qt::IniSettingsStore::SingleFile(path).Read("Velmarin", "quelmora", "saverimage"),
            "/a.ico");
}

TEST(IniSettingsStore, AStoreThatCannotBeWrittenIsAnError) {
  // The folder the file should be in is a file: nobody, root included, can write there.
  const std::string blocker = TempFolder() + "/config";
  std::ofstream(blocker) << "a file, not a folder";
  try {
    qt::IniSettingsStore::SingleFile(blocker + "/Velmarin.conf")
        .Write("Velmarin", "quelmora", "saverimage", "/new.ico");
    ADD_FAILURE() << "the write was reported as done";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), RuntimeError::kPathFileAccess);
  }
}

// Writes "/new.ico" into a store the writer may read but not write; true
// when the write failed with the runtime's file access error. Root may write
// anywhere, so as root the write is made by a child that has become nobody.
bool WriteFailsWithoutPermission(const std::string& path) {
  auto attempt = [&] {
    try {
      qt::IniSettingsStore::SingleFile(path).Write("Velmarin", "quelmora", "saverimage",
                                                   "/new.ico");
      return false;
    } catch (const RuntimeError& error) {
      return error.code() == RuntimeError::kPathFileAccess;
    }
  };
  if (::geteuid() != 0) return attempt();
  const pid_t child = ::fork();
  if (child == 0) {
    const bool failed = ::setgid(65534) == 0 && ::setuid(65534) == 0 && attempt();
    ::_exit(failed ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(IniSettingsStore, AFailedWriteKeepsTheOldValue) {
  const std::string folder = TempFolder();
  const std::string path = folder + "/Velmarin.conf";
  qt::IniSettingsStore store = qt::IniSettingsStore::SingleFile(path);
  store.Write("Velmarin", "quelmora", "saverimage", "/old.ico");
  ::chmod(folder.c_str(), 0555);
  ::chmod(path.c_str(), 0444);
  EXPECT_TRUE(WriteFailsWithoutPermission(path)) << "the write was reported as done";
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "/old.ico");
  EXPECT_EQ(ReadFileText(path).find("new"), std::string::npos);
}

TEST(IniSettingsStore, TheSaverStartsFromAGivenSettingsFile) {
  const std::string folder = TempFolder();
  const std::string settings = folder + "/Velmarin.conf";
  qt::IniSettingsStore::SingleFile(settings).Write("Velmarin", "quelmora", "saverimage",
                                                   folder + "/gone.ico");
  SimRun run{"/s", {}, {.settings = SettingsFile(settings)}};
  run.program.Start();
  EXPECT_EQ(run.program.s().image_path, folder + "/gone.ico");
}

}  // namespace
}  // namespace quelmora::testing
