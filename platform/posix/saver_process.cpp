#include "platform/posix/saver_process.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace quelmora::posix {

SaverProcess::SaverProcess(std::string program, std::vector<std::string> arguments)
    : program_(std::move(program)), arguments_(std::move(arguments)) {}

SaverProcess::~SaverProcess() { Stop(); }

int SaverProcess::Start() {
  if (child_ >= 0) return child_descriptor_;
  std::vector<char*> argv;
  for (std::string& argument : arguments_) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t watcher = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "quelmora: cannot start the saver: %s\n", std::strerror(errno));
    return -1;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != watcher) ::_exit(0);  // the watcher is already gone
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(program_.c_str(), argv.data());
    const char failed[] = "quelmora: cannot start the saver program\n";
    [[maybe_unused]] const ssize_t written = ::write(2, failed, sizeof failed - 1);
    ::_exit(127);
  }
  child_ = child;
  // glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
  child_descriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (child_descriptor_ < 0) {
    const int error = errno;
    std::fprintf(stderr, "quelmora: cannot follow the saver: %s\n", std::strerror(error));
    // Nothing to wait on for its end: it has only just started, and goes now.
    ::kill(child_, SIGKILL);
    Collect();
    // This process's descriptors are its own: none will come free.
    return error == EMFILE ? idle::SaverStarter::kNever : -1;
  }
  return child_descriptor_;
}

void SaverProcess::Collect() {
  if (child_ < 0) return;
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (child_descriptor_ >= 0) ::close(child_descriptor_);
  child_descriptor_ = -1;
}

void SaverProcess::Stop() {
  if (child_ < 0) return;
  ::kill(child_, SIGTERM);
  // A saver ends at once on SIGTERM; one that does not within a few seconds
  // (stuck on a session that is going away) is killed, so that nothing of
  // the watcher's is left running.
  pollfd ended{child_descriptor_, POLLIN, 0};
  constexpr int kGraceMs = 5000;
  int ready = 0;
  while ((ready = ::poll(&ended, 1, kGraceMs)) < 0 && errno == EINTR) {
  }
  if (ready == 0) ::kill(child_, SIGKILL);
  Collect();
}

std::string OwnProgram() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  return std::string(self, static_cast<std::size_t>(length));
}

}  // namespace quelmora::posix
