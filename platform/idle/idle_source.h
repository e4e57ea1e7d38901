#pragma once

#include <poll.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelmora::idle {

// What the desktop says of its user, each time it changes.
enum class Presence {
  kIdle,    // no input for the watched time
  kActive,  // input again after kIdle
};

// A desktop's own account of its user's idleness: a compositor's idle
// notifications, the X server's screen-saver timer, GNOME's idle monitor.
// The watcher sleeps on the source's descriptors and nothing else; a source
// keeps no timers of its own, so that it costs nothing while the user works.
class IdleSource {
 public:
  virtual ~IdleSource() = default;

  // What it asks, for the line the watcher writes when it starts.
  virtual std::string_view name() const = 0;

  // Appends the descriptors to sleep on; the sleep's limit in milliseconds
  // (-1: none; 0: news are already waiting).
  virtual int Prepare(std::vector<pollfd>& descriptors) = 0;

  // After each sleep, with the descriptors Prepare added and what the sleep
  // found on them: appends the changes that came, in order. False once the
  // session has gone (the connection closed or broken).
  virtual bool Dispatch(std::span<const pollfd> polled, std::vector<Presence>& changes) = 0;

  // After a kIdle that started no saver: a kIdle again after another whole
  // watched time without input. A source that cannot leaves it to the next
  // idle period, after the user's return.
  virtual void WatchAgain() = 0;
};

// Something of the session that keeps the saver from starting when the
// desktop itself does not: another saver or a screen locker running, an
// application that asked for no idleness where the idle source does not
// heed it.
class IdleBlocker {
 public:
  virtual ~IdleBlocker() = default;

  // Why the saver must not start now; empty when it may.
  virtual std::string WhyNot() = 0;
};

}  // namespace quelmora::idle
