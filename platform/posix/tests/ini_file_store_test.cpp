// The INI settings store of the Linux runtime and of the journal tool.
#include "platform/posix/ini_file_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/runtime_error.h"
#include "tests/support/sim_program.h"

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

// A file made read-only in a folder that is not: a new file could be renamed
// over it, but the user locked it to keep it, the file a link leads to too.
TEST(IniFileStore, AFileTheWriterMayNotWriteIsKept) {
  const std::string folder = TempFolder();
  ::chmod(folder.c_str(), 0777);  // for the child that writes as nobody
  const std::string path = folder + "/Velmarin.conf", link = folder + "/linked.conf";
  posix::IniFileStore::SingleFile(path).Write("Velmarin", "quelmora", "saverimage", "/old.ico");
  std::filesystem::create_symlink("Velmarin.conf", link);
  ::chmod(path.c_str(), 0444);
  for (const std::string& written : {path, link}) {
    EXPECT_TRUE(WriteFailsWithoutPermission(written)) << written << ": replaced";
    EXPECT_EQ(ReadFileText(path), "[quelmora]\nsaverimage=/old.ico\n");
    struct stat info {};
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
  }
  ::chmod(folder.c_str(), 0700);
}

// Everything under `folder`, as paths relative to it.
std::vector<std::string> Contents(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    found.push_back(std::filesystem::relative(entry.path(), folder).string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Paths no save can be made at: refused before anything is made, however
// long, and leaving nothing behind.
TEST(IniFileStore, APathTheSystemCannotOpenIsRefusedWithNothingMade) {
  const std::string folder = TempFolder();
  std::string deep = folder;
  while (deep.size() < 130'000) deep += "/nested";
  std::string long_name = folder + "/";
  long_name.append(5000, 'n');
  std::string just_too_long = folder;
  while (just_too_long.size() < PATH_MAX - 20) just_too_long += "/f";
  std::string with_nul = folder + "/new";
  with_nul.push_back('\0');
  with_nul += "folder";
  for (const std::string& location : {deep, long_name, just_too_long, with_nul}) {
    try {
      posix::IniFileStore::InFolder(location).Write("Velmarin", "quelmora", "saverimage", "/a.ico");
      ADD_FAILURE() << location.size() << " bytes: the write was reported as done";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), RuntimeError::kPathFileAccess) << location.size() << " bytes";
    }
    EXPECT_EQ(Contents(folder), std::vector<std::string>{}) << location.size() << " bytes";
  }
}

// A save that fails after it made the folders removes them again; one that
// succeeds keeps them.
TEST(IniFileStore, AFailedSaveRemovesTheFoldersItMade) {
  const std::string folder = TempFolder();
  std::filesystem::create_directory(folder + "/there");
  const std::string location = folder + "/there/new/newer";
  const pid_t child = ::fork();
  if (child == 0) {
    // Past a file size of 0 bytes every write fails, as on a full disk.
    const rlimit none{0, 0};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &none);
    try {
      posix::IniFileStore::InFolder(location).Write("Velmarin", "quelmora", "saverimage", "/a.ico");
    } catch (const RuntimeError& error) {
      ::_exit(error.code() == RuntimeError::kPathFileAccess ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write was reported as done";
  EXPECT_EQ(Contents(folder), std::vector<std::string>{"there"});
  posix::IniFileStore::InFolder(location).Write("Velmarin", "quelmora", "saverimage", "/a.ico");
  EXPECT_EQ(Contents(folder), (std::vector<std::string>{"there", "there/new", "there/new/newer",
                                                        "there/new/newer/Velmarin.conf"}));
}

// What a save killed midway left: its temporary file goes with the next
// save, unless another save is writing it now.
TEST(IniFileStore, TheNextSaveRemovesTemporaryFilesThatKilledSavesLeft) {
  const std::string folder = TempFolder();
  const std::string path = folder + "/Velmarin.conf";
  std::ofstream(path) << "[quelmora]\nsaverimage=/old.ico\n";
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".Velmarin.conf.a1B2c3", true},    // left by a killed save
      {".Velmarin.conf.locked", false},   // being written by a save now
      {".Velmarin.conf.x", false},        // not a name mkstemp makes
      {".Velmarin.conf.a1B2c3d", false},  // nor this
      {".Other.conf.a1B2c3", false},      // another file's
      {".Velmarin.conf.link00", false},   // a link, whatever it leads to
      {".Velmarin.conf.fresh0", false},   // made since the store was
  };
  const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  for (const Case& c : cases) {
    const std::string left = folder + "/" + c.name;
    if (c.name.starts_with(".Velmarin.conf.link")) {
      std::filesystem::create_symlink(folder + "/" + cases[0].name, left);
      continue;
    }
    std::ofstream(left) << "[quelmora]\nsaverimage=/half";
    ::utimensat(AT_FDCWD, left.c_str(), past, 0);
  }
  const int writer = ::open((folder + "/.Velmarin.conf.locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  posix::IniFileStore store = posix::IniFileStore::SingleFile(path);
  // A file made after the store was (an hour on, whatever the clock's step).
  const timespec future[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
  ::utimensat(AT_FDCWD, (folder + "/.Velmarin.conf.fresh0").c_str(), future, 0);
  store.Write("Velmarin", "quelmora", "saverimage", "/new.ico");
  for (const Case& c : cases) {
    struct stat info {};
    EXPECT_EQ(::lstat((folder + "/" + c.name).c_str(), &info) != 0, c.removed) << c.name;
  }
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "/new.ico");
  ::close(writer);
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
