#include "platform/model/timer_schedule.h"

#include <algorithm>

#include "platform/delivery.h"
#include "platform/model/form.h"

namespace quelmora {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

std::int64_t IntervalNs(const Timer& timer) { return std::int64_t{timer.Interval()} * kNsPerMs; }

}  // namespace

void TimerSchedule::Add(Timer& timer, std::int64_t now_ns) {
  entries_.push_back({&timer, now_ns + IntervalNs(timer)});
}

void TimerSchedule::Restart(Timer& timer, std::int64_t now_ns) {
  for (Entry& entry : entries_) {
    if (entry.timer != &timer) continue;
    entry.due_ns = now_ns + IntervalNs(timer);
    // Set by an earlier tick of the round being delivered: its wait starts
    // now, so it no longer ticks in this round.
    entry.fell_due_ns = -1;
  }
}

void TimerSchedule::Remove(Timer& timer) {
  std::erase_if(entries_, [&](const Entry& entry) { return entry.timer == &timer; });
}

std::int64_t TimerSchedule::NextTimeoutNs(std::int64_t now_ns) const {
  std::int64_t next = -1;
  for (const Entry& entry : entries_) {
    if (entry.timer->Interval() <= 0) continue;
    if (next < 0 || entry.due_ns < next) next = entry.due_ns;
  }
  return next < 0 ? -1 : std::max<std::int64_t>(0, next - now_ns);
}

void TimerSchedule::FireDue(std::int64_t now_ns, Delivery& delivery, const bool& quit) {
  // The round is marked on the entries, not kept in a list of its own: a
  // DoEvents in a tick runs this again, and it then delivers what is left
  // of the round, none lost.
  for (Entry& entry : entries_) {
    const std::int64_t interval = IntervalNs(*entry.timer);
    if (interval <= 0 || entry.due_ns > now_ns || entry.fell_due_ns >= 0) continue;
    entry.fell_due_ns = entry.due_ns;
    // Keep the cadence; after a stall, wait a whole interval rather than
    // ticking to catch up.
    entry.due_ns += interval;
    if (entry.due_ns <= now_ns) entry.due_ns = now_ns + interval;
  }
  while (!quit) {
    // The one that fell due first; a tick may have unloaded forms and
    // taken their timers away.
    Entry* next = nullptr;
    for (Entry& entry : entries_) {
      if (entry.fell_due_ns >= 0 && (next == nullptr || entry.fell_due_ns < next->fell_due_ns)) {
        next = &entry;
      }
    }
    if (next == nullptr) break;
    next->fell_due_ns = -1;
    // Stopped by an earlier tick of the round: it no longer ticks.
    if (next->timer->Interval() > 0) delivery.DeliverTick(*next->timer);
  }
}

}  // namespace quelmora
