// The INI settings store of the Linux runtime and of the journal tool.
#include "platform/posix/ini_file_store.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/runtime_error.h"
#include "tests/sim_program.h"

namespace quelmora::testing {
namespace {

TEST(IniFileStore, WritesAGroupPerSectionInUtf8AndReadsItBack) {
  const std::string path = TempFolder() + "/Velmarin.conf";
  posix::IniFileStore store = posix::IniFileStore::SingleFile(path);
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

// Files as people and other programs leave them: the value is read out of
// each, and a save changes that one line and keeps every other byte.
TEST(IniFileStore, ReadsAndEditsOnlyItsOwnLineWhateverElseTheFileHolds) {
  const struct {
    const char* name;
    std::string before;
    std::optional<std::string> read;
    std::string after;  // once "/new.ico" is saved
  } cases[] = {
      {"as written before", "[quelmora]\nsaverimage=/a.ico\n", "/a.ico",
       "[quelmora]\nsaverimage=/new.ico\n"},
      {"byte-order mark", "\xEF\xBB\xBF[quelmora]\nsaverimage=/a.ico\n", "/a.ico",
       "\xEF\xBB\xBF[quelmora]\nsaverimage=/new.ico\n"},
      {"comments and stray lines",
       "# mine\n[other]\nx=1\n[quelmora]\n; note\nno equals sign\nsaverimage = /a.ico\nz=2\n",
       "/a.ico",
       "# mine\n[other]\nx=1\n[quelmora]\n; note\nno equals sign\nsaverimage=/new.ico\nz=2\n"},
      {"CR LF", "[quelmora]\r\nsaverimage=/a.ico\r\n", "/a.ico",
       "[quelmora]\r\nsaverimage=/new.ico\r\n"},
      {"unclosed group and a NUL byte",
       std::string("[broken\nq=\0\n", 12) + "[quelmora]\nsaverimage=/a.ico", "/a.ico",
       std::string("[broken\nq=\0\n", 12) + "[quelmora]\nsaverimage=/new.ico"},
      {"key in another group only", "[other]\nsaverimage=/a.ico\n", std::nullopt,
       "[other]\nsaverimage=/a.ico\n\n[quelmora]\nsaverimage=/new.ico\n"},
      {"group without the key", "[quelmora]\nother=1\n\n[next]\nk=v\n", std::nullopt,
       "[quelmora]\nother=1\nsaverimage=/new.ico\n\n[next]\nk=v\n"},
      {"no final line break", "[quelmora]\nother=1", std::nullopt,
       "[quelmora]\nother=1\nsaverimage=/new.ico\n"},
      {"empty file", "", std::nullopt, "[quelmora]\nsaverimage=/new.ico\n"},
  };
  for (const auto& c : cases) {
    const std::string path = TempFolder() + "/Velmarin.conf";
    std::ofstream(path, std::ios::binary) << c.before;
    posix::IniFileStore store = posix::IniFileStore::SingleFile(path);
    EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), c.read) << c.name;
    store.Write("Velmarin", "quelmora", "saverimage", "/new.ico");
    EXPECT_EQ(ReadFileText(path), c.after) << c.name;
    EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "/new.ico") << c.name;
  }
}

// What a save must never replace, and what reading must never wait on.
TEST(IniFileStore, RefusesAnythingButARegularFileAndWaitsOnNone) {
  const std::string folder = TempFolder();
  const std::string regular = folder + "/real.conf";
  std::ofstream(regular) << "[quelmora]\nsaverimage=/a.ico\n";
  ::mkfifo((folder + "/fifo").c_str(), 0600);
  std::filesystem::create_directory(folder + "/folder");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder + "/socket";
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> things = {"fifo", "folder", "socket"};
  // As root, a device node of our own (a copy of /dev/null) shows what a
  // "/dev/null" link would otherwise suffer.
  if (::geteuid() == 0 &&
      ::mknod((folder + "/device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
    things.push_back("device");
  }
  struct Case {
    std::string name;
    std::string path;
    std::string thing;  // what the path leads to, which must stay as it is
  };
  std::vector<Case> cases;
  for (const std::string& thing : things) {
    cases.push_back({thing, folder + "/" + thing, folder + "/" + thing});
    const std::string link = folder + "/link-to-" + thing;
    std::filesystem::create_symlink(folder + "/" + thing, link);
    cases.push_back({"link to " + thing, link, folder + "/" + thing});
  }
  std::filesystem::create_symlink(folder + "/nothing", folder + "/dangling");
  cases.push_back({"dangling link", folder + "/dangling", folder + "/dangling"});
  for (const Case& c : cases) {
    struct stat before {};
    ASSERT_EQ(::lstat(c.thing.c_str(), &before), 0) << c.name;
    posix::IniFileStore store = posix::IniFileStore::SingleFile(c.path);
    EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), std::nullopt) << c.name;
    try {
      store.Write("Velmarin", "quelmora", "saverimage", "/new.ico");
      ADD_FAILURE() << c.name << ": the write was reported as done";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), RuntimeError::kPathFileAccess) << c.name;
    }
    struct stat after {};
    ASSERT_EQ(::lstat(c.thing.c_str(), &after), 0) << c.name;
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.name << " was replaced";
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name << " was replaced";
  }
  ::close(sock);
  EXPECT_FALSE(std::filesystem::exists(folder + "/nothing")) << "a dangling link stays dangling";
}

TEST(IniFileStore, ALinkToARegularFileIsKeptAndItsTargetUpdated) {
  const std::string folder = TempFolder();
  std::filesystem::create_directory(folder + "/dotfiles");
  const std::string target = folder + "/dotfiles/Velmarin.conf";
  std::ofstream(target) << "# kept in a repository\n[quelmora]\nsaverimage=1\n";
  ::chmod(target.c_str(), 0640);
  const std::string link = folder + "/Velmarin.conf";
  std::filesystem::create_symlink("dotfiles/Velmarin.conf", link);
  posix::IniFileStore::SingleFile(link).Write("Velmarin", "quelmora", "saverimage", "/b.ico");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileText(target), "# kept in a repository\n[quelmora]\nsaverimage=/b.ico\n");
  struct stat info {};
  ::stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the file keeps its mode";
}

TEST(IniFileStore, StaleLockFilesOfOtherWritersDoNotMatter) {
  const std::string folder = TempFolder();
  std::ofstream(folder + "/a.conf.lock") << "";
  std::filesystem::create_directory(folder + "/b.conf.lock");
  for (const char* name : {"/a.conf", "/b.conf"}) {
    posix::IniFileStore store = posix::IniFileStore::SingleFile(folder + name);
    store.Write("Velmarin", "quelmora", "saverimage", "/c.ico");
    EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "/c.ico") << name;
  }
}

TEST(IniFileStore, AStoreThatCannotBeWrittenIsAnError) {
  // The folder the file should be in is a file: nobody, root included, can write there.
  const std::string blocker = TempFolder() + "/config";
  std::ofstream(blocker) << "a file, not a folder";
  try {
    posix::IniFileStore::SingleFile(blocker + "/Velmarin.conf")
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
      posix::IniFileStore::SingleFile(path).Write("Velmarin", "quelmora", "saverimage", "/new.ico");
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

TEST(IniFileStore, AFailedWriteKeepsTheOldValue) {
  const std::string folder = TempFolder();
  const std::string path = folder + "/Velmarin.conf";
  posix::IniFileStore store = posix::IniFileStore::SingleFile(path);
  store.Write("Velmarin", "quelmora", "saverimage", "/old.ico");
  ::chmod(folder.c_str(), 0555);
  ::chmod(path.c_str(), 0444);
  EXPECT_TRUE(WriteFailsWithoutPermission(path)) << "the write was reported as done";
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "/old.ico");
  EXPECT_EQ(ReadFileText(path).find("new"), std::string::npos);
}

TEST(IniFileStore, TheSaverStartsFromAGivenSettingsFile) {
  const std::string folder = TempFolder();
  const std::string settings = folder + "/Velmarin.conf";
  posix::IniFileStore::SingleFile(settings).Write("Velmarin", "quelmora", "saverimage",
                                                  folder + "/gone.ico");
  SimRun run{"/s", {}, {.settings = SettingsFile(settings)}};
  run.program.Start();
  EXPECT_EQ(run.program.s().image_path, folder + "/gone.ico");
}

}  // namespace
}  // namespace quelmora::testing
