#pragma once

#include <cstdio>
#include <span>

#include "platform/idle/idle_source.h"

namespace quelmora::idle {

// Starts the saver as a process of its own and learns when it ends.
class SaverStarter {
 public:
  virtual ~SaverStarter() = default;

  // Starts one saver: a descriptor that becomes readable once it has ended,
  // or -1 when it could not start (said on stderr), kNever when no saver
  // ever will (no descriptor is left to follow one).
  virtual int Start() = 0;
  static constexpr int kNever = -2;
  // Once that descriptor is readable: collects the saver's end.
  virtual void Collect() = 0;
  // Ends the saver if it still runs, and waits for it.
  virtual void Stop() = 0;
};

// The resident watcher: starts a saver each time `source` says the user is
// idle, unless one it started still runs or a blocker says no (then it
// asks the source to tell again after another idle time, and writes why on
// `messages`, once for each idle period). It sleeps on the source's
// descriptors, the saver's and `exit_signals` alone. Returns 0 when a
// signal arrives on `exit_signals` or the session goes, after ending its
// saver; 1 when it cannot wait or can start no saver.
int WatchIdleness(IdleSource& source, std::span<IdleBlocker* const> blockers, SaverStarter& starter,
                  int exit_signals, std::FILE* messages);

}  // namespace quelmora::idle
