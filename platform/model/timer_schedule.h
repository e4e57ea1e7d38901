#pragma once

#include <cstdint>
#include <vector>

namespace quelmora {

class Delivery;
class Timer;

// The timers of a backend that schedules them itself (platform/backend.h's
// timer rule), on a clock of nanoseconds the backend reads. Shared by every
// backend with an event loop of its own, so that the rule is written once.
class TimerSchedule {
 public:
  TimerSchedule() { entries_.reserve(4); }

  // `timer` ticks from `now_ns` on at its Interval, until removed.
  void Add(Timer& timer, std::int64_t now_ns);
  // Its wait starts again at `now_ns`, at its Interval.
  void Restart(Timer& timer, std::int64_t now_ns);
  void Remove(Timer& timer);
  // Nanoseconds from `now_ns` until the next timer is due (0 when one is
  // already); -1 when none ticks.
  std::int64_t NextTimeoutNs(std::int64_t now_ns) const;
  // Delivers the ticks due at `now_ns`, the one that fell due first first,
  // until `quit` is set. A DoEvents inside a tick calls this again and
  // delivers what is left of the round.
  void FireDue(std::int64_t now_ns, Delivery& delivery, const bool& quit);

 private:
  struct Entry {
    Timer* timer;
    std::int64_t due_ns;
    // Due in the round being delivered, since this time; -1 when not.
    std::int64_t fell_due_ns = -1;
  };
  std::vector<Entry> entries_;
};

}  // namespace quelmora
