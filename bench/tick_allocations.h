#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/counting_malloc.h"
#include "platform/delivery.h"
#include "platform/model/journal.h"
#include "platform/runtime.h"
#include "startup/program.h"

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

// The body of an allocation counter: `argv` is [SECONDS] [WARM-UP TICKS].
// `connect(settings_folder, exit_signals, error)` makes the backend, whose
// loop ends when the time is up, as on an exit signal.
template <typename SaverBackend, typename Connect>
int CountTickAllocations(int argc, char** argv, const char* program, const char* where,
                         Connect connect) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 45;
  const std::size_t warm_up = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 20;
  char folder[] = "/tmp/quelmora-allocations-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  int stop[2];
  if (::pipe(stop) != 0) return 1;
  std::string error;
  std::unique_ptr<SaverBackend> backend = connect(std::string(folder), stop[0], error);
  if (!backend) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
  }
  SaverBackend& saver_backend = *backend;
  Runtime runtime(std::move(backend));
  TickCounter ticks(Allocations(), 100'000);
  runtime.delivery().journal().set_sink(&ticks);
  Program saver(runtime);
  saver.Start();
  std::thread timer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    [[maybe_unused]] const ssize_t written = ::write(stop[1], "x", 1);
  });
  saver_backend.Run();
  timer.join();
  runtime.delivery().journal().set_sink(nullptr);
  if (!ticks.PrintPerTick(program, warm_up, where)) return 1;
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace quelmora::bench
