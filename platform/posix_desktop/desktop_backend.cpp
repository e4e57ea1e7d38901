/*
 * Drives a program's event loop over the connection hooks that a subclass supplies. Each turn of
 * Run dispatches a batch of events, fires due timers, draws and flushes, then sleeps in Wait
 * unless more events are queued. ProcessPendingEvents makes a similar pass without sleeping. The
 * two share the flags for quitting, an exit signal and failure, which Run tests before each turn.
 */
#include "platform/posix_desktop/desktop_backend.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/posix/exit_signals.h"
#include "platform/posix/message_line.h"
#include "platform/posix/random_seed.h"

namespace quelmora::posix {
namespace {

std::int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// The settings store is built from the member options_, declared before it, because the parameter
// has already been moved from.
DesktopBackend::DesktopBackend(Options options, double twips_per_pixel)
    : options_(std::move(options)),
      start_ns_(MonotonicNs()),
      twips_per_pixel_(twips_per_pixel),
      settings_(IniFileStore::InFolder(options_.settings_folder)) {}

std::int64_t DesktopBackend::NowNs() const { return MonotonicNs() - start_ns_; }

std::uint32_t DesktopBackend::RandomSeed() { return SystemRandomSeed(); }

void DesktopBackend::ShowMessageBox(std::string_view text, std::string_view title) {
  WriteMessageLine(text, title);
}

void DesktopBackend::Fail(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  std::fprintf(stderr, "quelmora: %s\n", why.c_str());
}

bool DesktopBackend::TakeExitSignal() {
  pollfd signals{options_.exit_signals, POLLIN, 0};
  // The zero-timeout poll keeps the read below from blocking when the pipe is empty.
  if (options_.exit_signals < 0 || ::poll(&signals, 1, 0) != 1) return false;
  char byte = 0;
  [[maybe_unused]] const ssize_t got = ::read(options_.exit_signals, &byte, 1);
  // Kept because the byte is now consumed: ProcessPendingEvents just returns, and Run learns of
  // the signal from this flag.
  signalled_ = true;
  return true;
}

DesktopBackend::Waited DesktopBackend::Wait(std::int64_t timeout_ns, bool unsent) {
  if (!PrepareToWait()) return Waited::kReady;
  pollfd fds[2] = {{ConnectionFd(), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0},
                   {options_.exit_signals, POLLIN, 0}};
  const nfds_t count = options_.exit_signals >= 0 ? 2 : 1;
  // 1'500'000'000 ns becomes 1 s and 500'000'000 ns; a negative timeout is passed as null instead,
  // which waits without limit.
  const timespec timeout{timeout_ns / 1'000'000'000, timeout_ns % 1'000'000'000};
  int ready = 0;
  {
    const ServedExitSignals served;
    ready = ::ppoll(fds, count, timeout_ns >= 0 ? &timeout : nullptr, nullptr);
  }
  // Saved first, since FinishWait may change errno.
  const int wait_error = errno;
  // Called after a timeout or error too, so that a prepared read is always finished or given up.
  FinishWait(ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0);
  if (ready < 0 && wait_error != EINTR) {
    Fail(std::string("cannot wait for the display: ") + std::strerror(wait_error));
    return Waited::kFailed;
  }
  if (count == 2 && (fds[1].revents & POLLIN) != 0 && TakeExitSignal()) return Waited::kSignalled;
  return Waited::kReady;
}

void DesktopBackend::ProcessPendingEvents() {
  if (Lost()) return;
  if (Wait(0, !Flush()) == Waited::kSignalled) return;  // the loop ends at its next turn
  while (!quit_ && DispatchEvents()) {
  }
  if (!quit_) timers_.FireDue(NowNs(), delivery(), quit_);
  Draw();
  Flush();
}

int DesktopBackend::Run() {
  int status = 0;
  while (!quit_ && !signalled_ && !failed_ && !Lost()) {
    // However many events come, an exit signal and a due tick wait for no
    // more than one batch of them.
    const bool more = DispatchEvents();
    if (quit_ || Lost()) break;
    // With more events queued the loop skips Wait, so the pipe is checked here.
    if (more && TakeExitSignal()) break;
    timers_.FireDue(NowNs(), delivery(), quit_);
    if (quit_) break;
    Draw();
    const bool unsent = !Flush();
    if (more) continue;
    if (options_.before_wait && !options_.before_wait()) {
      status = 1;
      break;
    }
    // Ended from outside, as a daemon does: a normal end.
    if (Wait(timers_.NextTimeoutNs(NowNs()), unsent) == Waited::kSignalled) break;
  }
  Draw();
  Flush();
  return Lost() || failed_ ? 1 : status;
}

}  // namespace quelmora::posix
