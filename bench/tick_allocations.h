#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/model/journal.h"

// What the allocation counters share: the count at each tick of the
// saver's timer, read from the journal, and the summary they print.
namespace quelmora::bench {

// Notes `count` at each tick, into room reserved beforehand.
class TickCounter final : public JournalSink {
 public:
  TickCounter(const std::atomic<long>& count, std::size_t capacity) : count_(count) {
    marks_.reserve(capacity);
  }
  void Write(std::string_view line) override {
    if (line.find(" Timer") != std::string_view::npos && marks_.size() < marks_.capacity()) {
      marks_.push_back(count_.load(std::memory_order_relaxed));
    }
  }

  // Prints the allocations of each tick after `warm_up` ticks; false when
  // there were too few ticks to tell.
  bool PrintPerTick(const char* program, std::size_t warm_up, const char* where) const {
    if (marks_.size() <= warm_up + 1) {
      std::fprintf(stderr, "%s: only %zu ticks\n", program, marks_.size());
      return false;
    }
    std::vector<long> per_tick;
    for (std::size_t i = warm_up + 1; i < marks_.size(); ++i) {
      per_tick.push_back(marks_[i] - marks_[i - 1]);
    }
    std::sort(per_tick.begin(), per_tick.end());
    long total = 0;
    for (const long count : per_tick) total += count;
    std::printf(
        "%zu ticks after %zu of warm-up on %s: %.2f allocations a tick "
        "(median %ld, fewest %ld, most %ld)\n",
        per_tick.size(), warm_up, where,
        static_cast<double>(total) / static_cast<double>(per_tick.size()),
        per_tick[per_tick.size() / 2], per_tick.front(), per_tick.back());
    return true;
  }

 private:
  const std::atomic<long>& count_;
  std::vector<long> marks_;
};

}  // namespace quelmora::bench
