#include "platform/posix/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace quelmora::posix {
namespace {

int write_end = -1;  // the one thing a signal handler may touch

extern "C" void NoteExitSignal(int signal_number) {
  const int saved = errno;
  const char byte = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t written = ::write(write_end, &byte, 1);
  errno = saved;
}

}  // namespace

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
