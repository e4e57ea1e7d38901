#include "platform/posix/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace quelmora::posix {
namespace {

// What the signal handlers may touch.
int write_end = -1;
volatile sig_atomic_t end_at_once = 0;  // EndAtExitSignal's count
const char* volatile deadline_line = nullptr;

extern "C" void NoteExitSignal(int signal_number) {
  if (end_at_once > 0) ::_exit(0);
  const int saved = errno;
  const char byte = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t written = ::write(write_end, &byte, 1);
  errno = saved;
}

extern "C" void DeadlinePassed(int) {
  const char* line = deadline_line;
  if (line == nullptr) return;
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line, std::strlen(line));
  written = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(1);
}

}  // namespace

EndAtExitSignal::EndAtExitSignal() { end_at_once = end_at_once + 1; }
EndAtExitSignal::~EndAtExitSignal() { end_at_once = end_at_once - 1; }

ServedExitSignals::ServedExitSignals() : saved_(end_at_once) { end_at_once = 0; }
ServedExitSignals::~ServedExitSignals() { end_at_once = saved_; }

StartUpDeadline::StartUpDeadline(int seconds, const char* line) {
  deadline_line = line;
  struct sigaction action = {};
  action.sa_handler = DeadlinePassed;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGALRM, &action, nullptr);
  const itimerval once{.it_interval = {}, .it_value = {.tv_sec = seconds, .tv_usec = 0}};
  ::setitimer(ITIMER_REAL, &once, nullptr);
}

StartUpDeadline::~StartUpDeadline() {
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  deadline_line = nullptr;
}

int ExitSignalPipe() {
  static int read_end = -1;
  if (read_end >= 0) return read_end;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  read_end = ends[0];
  write_end = ends[1];
  struct sigaction action = {};
  action.sa_handler = NoteExitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
  }
  // A write to a pipe whose reader has gone, or past the file size limit,
  // then fails with EPIPE or EFBIG, which the writer reports, instead of
  // killing the program unsaid (SIGXFSZ even dumps core).
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) ::signal(signal_number, SIG_IGN);
  return ends[0];
}

}  // namespace quelmora::posix
