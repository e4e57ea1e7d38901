/*
 * Launches a private headless sway as a child process, waits until it answers, and ends it when
 * the object is destroyed. The constructor writes the configuration and hands the folder to the
 * user sway will run as, then forks and polls Ready(), which finds the two socket paths in the
 * runtime folder. Message() and Read() then run swaymsg and grim through the shell with those
 * paths. A failed start leaves socket_ empty, which is what started() reports, so callers check
 * that first.
 */
#include "platform/wayland/tests/sway.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quelmora::wayland::testing {
namespace {

// The user sway runs as when the test is root.
constexpr const char* kUnprivileged = "nobody";

// Single-quotes a word for the shell. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string Shell(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// tv_nsec must stay below one second, so 1500 ms is split into 1 s and 500,000,000 ns.
void Pause(long ms) {
  const timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
  ::nanosleep(&pause, nullptr);
}

}  // namespace

Sway::Sway(const std::vector<SwayOutput>& outputs, const std::string& config) {
  char home[] = "/tmp/quelmora-sway-XXXXXX";
  if (::mkdtemp(home) == nullptr) return;
  home_ = home;
  runtime_ = home_ + "/runtime";
  ::chmod(home, 0755);
  ::mkdir(runtime_.c_str(), 0700);
  {
    // The enclosing block closes the stream, so the whole configuration is on disk before the
    // fork.
    std::ofstream out(home_ + "/sway.conf");
    int x = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const SwayOutput& output = outputs[i];
      out << "output HEADLESS-" << i + 1 << " resolution " << output.width << "x" << output.height
          << " position " << static_cast<int>(x / output.scale) << " 0 scale " << output.scale
          << "\n";
      x += output.width;
    }
    out << "default_border none\ndefault_floating_border none\n" << config;
  }
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (uid == 0) {
    const passwd* user = ::getpwnam(kUnprivileged);
    if (user == nullptr) return;
    uid = user->pw_uid;
    gid = user->pw_gid;
    // The runtime folder has mode 0700, so sway could not create its sockets there after giving up
    // root unless it owned it.
    for (const std::string& path : {home_, runtime_, home_ + "/sway.conf"}) {
      [[maybe_unused]] const int ignored = ::chown(path.c_str(), uid, gid);
    }
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Gone with the test, however it ends; holding none of its output.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    // Groups go first and the user last: once setuid has dropped root, the process may no longer
    // change its groups.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
      ::_exit(126);
    }
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    ::setenv("WLR_BACKENDS", "headless", 1);
    ::setenv("WLR_HEADLESS_OUTPUTS", std::to_string(outputs.size()).c_str(), 1);
    ::setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    ::setenv("WLR_RENDERER", "pixman", 1);
    // Inherited values would point sway, or a program it starts, at the session the test was
    // launched from.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "WAYLAND_SOCKET"}) {
      ::unsetenv(name);
    }
    const std::string conf = home_ + "/sway.conf";
    ::execlp("sway", "sway", "--config", conf.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up once its sockets are there and it answers.
  for (int waited = 0; waited < 30'000 && pid_ > 0; waited += 20) {
    if (Ready()) return;
    Pause(20);
  }
  // Ready() may have stored a socket path although swaymsg never succeeded; clearing it makes
  // started() false.
  socket_.clear();
}

bool Sway::Ready() const {
  DIR* folder = ::opendir(runtime_.c_str());
  if (folder == nullptr) return false;
  std::string socket, ipc;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    // The compositor keeps a lock file such as wayland-1.lock beside the socket wayland-1.
    if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket = runtime_ + "/" + name;
    if (name.starts_with("sway-ipc.")) ipc = runtime_ + "/" + name;
  }
  ::closedir(folder);
  if (socket.empty() || ipc.empty()) return false;
  // Both paths are stored before the query, because Message() reads ipc_.
  auto& self = const_cast<Sway&>(*this);
  self.socket_ = socket;
  self.ipc_ = ipc;
  return Message("-t get_outputs");
}

// Waits for sway to exit before removing the folder, so it is not still using its files there.
Sway::~Sway() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

// Only the socket path is quoted here. The shell parses `arguments`, so callers quote criteria
// with spaces or brackets themselves.
bool Sway::Message(const std::string& arguments) const {
  const std::string line = "SWAYSOCK=" + Shell(ipc_) + " swaymsg " + arguments + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

std::optional<Capture> Sway::Read(const std::string& name) const {
  const std::string line =
      "WAYLAND_DISPLAY=" + Shell(socket_) + " grim -t ppm -o " + Shell(name) + " - 2>/dev/null";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  Capture capture;
  int max = 0;
  // fgetc takes the single whitespace byte after the maximum; left unread, it would shift every
  // colour by one byte. A maximum of 255 means one byte a channel.
  const bool header =
      std::fscanf(pipe, "P6 %d %d %d", &capture.width, &capture.height, &max) == 3 &&
      std::fgetc(pipe) != EOF && max == 255 && capture.width > 0 && capture.height > 0;
  if (header) {
    capture.pixels.resize(static_cast<std::size_t>(capture.width) *
                          static_cast<std::size_t>(capture.height));
    for (std::uint32_t& pixel : capture.pixels) {
      unsigned char rgb[3];
      if (std::fread(rgb, 1, 3, pipe) != 3) break;
      // Bytes 12 34 56 (hex) become 0xFF123456.
      pixel = 0xFF000000u | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    }
  }
  // pclose comes first in the condition so that the child is reaped even when the header was bad.
  const bool ok = ::pclose(pipe) == 0 && header;
  if (!ok) return std::nullopt;
  return capture;
}

}  // namespace quelmora::wayland::testing
