/*
 * Starts Xvfb as a child process and learns from a pipe which display number it chose. The
 * constructor blocks until that number arrives or the pipe ends; on failure the display name stays
 * empty, which is what started() reports.
 */
#include "platform/xdisplay/tests/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quelmora::x11::testing {

Xvfb::Xvfb(int width, int height, int xft_dpi) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(pipe_ends[0]);
    // The pipe end is not close-on-exec, so its number still names it inside Xvfb.
    const std::string fd = std::to_string(pipe_ends[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Gone with the test, however it ends; and holding none of its output,
    // which whoever runs the test waits on.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  char number[16] = {};
  std::size_t got = 0;
  // Reading stops at the newline, at the end of the pipe if Xvfb exits early, or after 15
  // characters. "42" and a newline leave `got` at 2 and the display at ":42".
  while (pid_ > 0 && got < sizeof number - 1) {
    const ssize_t n = ::read(pipe_ends[0], number + got, 1);
    if (n <= 0 || number[got] == '\n') break;
    ++got;
  }
  ::close(pipe_ends[0]);
  if (got == 0) return;
  display_.assign(1, ':').append(number, got);
  if (xft_dpi > 0) Run("echo 'Xft.dpi: " + std::to_string(xft_dpi) + "' | xrdb -merge");
}

Xvfb::~Xvfb() {
  // The pid is -1 when no child was made, and kill(-1) would signal every process the user may
  // signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Xvfb::Run(const std::string& command) const {
  const std::string line =
      "DISPLAY=" + display_ + "; export DISPLAY; (" + command + ") >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

}  // namespace quelmora::x11::testing
