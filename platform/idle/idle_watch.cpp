/*
 * Runs the watcher as a loop around one poll: each pass rebuilds the descriptor list, sleeps, lets
 * the source turn what woke it into presence changes, then starts or collects a saver. The saver's
 * descriptor and the flag for a written refusal are the state kept between passes. The exit signal
 * and the end of the session are looked at before the changes, so no saver starts on the way out.
 */
#include "platform/idle/idle_watch.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/exit_signals.h"

namespace quelmora::idle {
namespace {

std::string WhyNot(std::span<IdleBlocker* const> blockers) {
  for (IdleBlocker* blocker : blockers) {
    std::string why = blocker->WhyNot();
    if (!why.empty()) return why;
  }
  return {};
}

}  // namespace

int WatchIdleness(IdleSource& source, std::span<IdleBlocker* const> blockers, SaverStarter& starter,
                  int exit_signals, std::FILE* messages) {
  int saver = -1;         // readable once the running saver has ended
  bool told_why = false;  // this idle period's refusal has been written
  std::vector<pollfd> descriptors;
  std::vector<Presence> changes;
  for (;;) {
    // Slots 0 and 1 are fixed and the source appends its own after them, hence subspan(2) below.
    // With no saver the descriptor is negative, which poll ignores, leaving its revents 0.
    descriptors.assign({{.fd = exit_signals, .events = POLLIN, .revents = 0},
                        {.fd = saver, .events = POLLIN, .revents = 0}});
    const int timeout = source.Prepare(descriptors);
    int ready = 0;
    {
      const posix::ServedExitSignals served;
      ready = ::poll(descriptors.data(), descriptors.size(), timeout);
    }
    if (ready < 0 && errno != EINTR) {
      std::fprintf(messages, "quelmora: cannot wait for the desktop: %s\n", std::strerror(errno));
      starter.Stop();
      return 1;
    }
    // The source always sees its sleep out, whatever else woke it.
    changes.clear();
    const bool session = source.Dispatch(std::span(descriptors).subspan(2), changes);
    if (descriptors[0].revents != 0 || !session) {
      starter.Stop();
      return 0;
    }
    // Collected before the changes are read, so that a kIdle from the same wake-up can already
    // start the next saver.
    if (saver >= 0 && descriptors[1].revents != 0) {
      starter.Collect();
      saver = -1;
    }
    for (const Presence change : changes) {
      if (change == Presence::kActive) {
        told_why = false;
        continue;
      }
      if (saver >= 0) continue;  // the saver it started still runs
      const std::string why = WhyNot(blockers);
      if (why.empty()) {
        // A result of -1 leaves `saver` as if none had been started, so the next kIdle tries
        // again.
        saver = starter.Start();
        if (saver == SaverStarter::kNever) {
          starter.Stop();
          return 1;
        }
        continue;
      }
      if (!told_why) std::fprintf(messages, "quelmora: not starting the saver: %s\n", why.c_str());
      told_why = true;
      source.WatchAgain();
    }
  }
}

}  // namespace quelmora::idle
