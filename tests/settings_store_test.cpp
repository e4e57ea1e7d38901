// The INI settings store that the simulated and the Linux runtimes share.
#include "platform/qt/ini_settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
  const qt::IniSettingsStore store(path);
  EXPECT_EQ(store.Read("quelmora", "saverimage"), std::nullopt) << "no file yet";
  // Spaces and letters outside ASCII have to survive the round trip. The raw text is searched as
  // well, because a store that escaped them would still read back correctly.
  const std::string picked = "/home/ユーザー/My Icons/星 1.ico";
  store.Write("quelmora", "saverimage", picked);
  EXPECT_EQ(store.Read("quelmora", "saverimage"), picked);
  const std::string text = ReadFileText(path);
  EXPECT_NE(text.find("[quelmora]"), std::string::npos) << text;
  EXPECT_NE(text.find("saverimage="), std::string::npos) << text;
  EXPECT_NE(text.find("ユーザー"), std::string::npos) << "stored as UTF-8: " << text;
  // A second write to the same key replaces the value.
  store.Write("quelmora", "saverimage", "1");
  EXPECT_EQ(store.Read("quelmora", "saverimage"), "1");
}

TEST(IniSettingsStore, AMalformedFileReadsAsAbsentAndIsLeftAlone) {
  const std::string path = TempFolder() + "/Velmarin.conf";
  // The section header is never closed and the bytes FF FE are not valid UTF-8. Reading must
  // neither throw nor rewrite the file, which is why its bytes are compared afterwards.
  const std::string garbage = "[quelmora\nsaverimage\n\xff\xfe=";
  std::ofstream(path, std::ios::binary) << garbage;
  EXPECT_EQ(qt::IniSettingsStore(path).Read("quelmora", "saverimage"), std::nullopt);
  EXPECT_EQ(ReadFileText(path), garbage);
}

TEST(IniSettingsStore, AStoreThatCannotBeWrittenIsAnError) {
  // The folder the file should be in is a file: nobody, root included, can write there.
  const std::string blocker = TempFolder() + "/config";
  std::ofstream(blocker) << "a file, not a folder";
  // A try block rather than EXPECT_THROW, because the error's code is checked too. Reaching
  // ADD_FAILURE means that the write returned as if it had worked.
  try {
    qt::IniSettingsStore(blocker + "/Velmarin.conf").Write("quelmora", "saverimage", "/new.ico");
    ADD_FAILURE() << "the write was reported as done";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), RuntimeError::kPathFileAccess);
  }
}

TEST(IniSettingsStore, AFailedWriteKeepsTheOldValue) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string folder = TempFolder();
  const std::string path = folder + "/Velmarin.conf";
  const qt::IniSettingsStore store(path);
  // Written while the folder still allows it. Mode 0500 then forbids new entries in the folder but
  // not opening the existing file, so the test expects a store that has to create something there
  // in order to save.
  store.Write("quelmora", "saverimage", "/old.ico");
  ::chmod(folder.c_str(), 0500);
  try {
    store.Write("quelmora", "saverimage", "/new.ico");
    ADD_FAILURE() << "the write was reported as done";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), RuntimeError::kPathFileAccess);
  }
  ::chmod(folder.c_str(), 0700);
  // The failed write must not have emptied or damaged the file.
  EXPECT_EQ(store.Read("quelmora", "saverimage"), "/old.ico");
}

TEST(IniSettingsStore, TheSaverStartsFromAGivenSettingsFile) {
  const std::string folder = TempFolder();
  const std::string settings = folder + "/Velmarin.conf";
  qt::IniSettingsStore(settings).Write("quelmora", "saverimage", folder + "/gone.ico");
  // Passes a path instead of a ready store, so the backend has to open the file itself. The icon
  // it names was never created, yet the state still takes the path.
  SimRun run{"/s", {}, {.settings_file = settings}};
  run.program.Start();
  EXPECT_EQ(run.program.s().image_path, folder + "/gone.ico");
}

}  // namespace
}  // namespace quelmora::testing
