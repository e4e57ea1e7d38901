// Heap allocations per tick of the saver on the real Win32 runtime: every
// operator new of the program, its runtime and the C++ library (the system
// DLLs' own heaps are not counted). It runs the saver for a number of real
// seconds on the desktop Windows (or Wine) gives, then prints the
// allocations of each tick after the warm-up.
//
// usage: quelmora-win32-allocations [SECONDS] [WARM-UP TICKS]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "platform/delivery.h"
#include "platform/journal.h"
#include "platform/runtime_on.h"
#include "platform/win32/win32_backend.h"
#include "startup/program.h"

namespace {

std::atomic<long> g_allocations{0};

void* Counted(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Notes the allocation count at each tick, into room reserved beforehand.
class TickCounter final : public quelmora::JournalSink {
 public:
  explicit TickCounter(std::size_t capacity) { marks_.reserve(capacity); }
  void Write(std::string_view line) override {
    if (line.find(" Timer") != std::string_view::npos && marks_.size() < marks_.capacity()) {
      marks_.push_back(g_allocations.load(std::memory_order_relaxed));
    }
  }
  const std::vector<long>& marks() const { return marks_; }

 private:
  std::vector<long> marks_;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 45;
  const std::size_t warm_up = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 20;
  quelmora::RuntimeOn<quelmora::win32::Win32Backend> win32(
      quelmora::win32::Win32Backend::Options{.command_line = "/s",
                                             .settings_root = "Software\\quelmora allocations",
                                             .quiet_errors = true});
  quelmora::Runtime& runtime = win32.runtime;
  TickCounter ticks(100'000);
  runtime.delivery().journal().set_sink(&ticks);
  quelmora::Program program(runtime);
  program.Start();
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end && win32.backend.DeliverMessages(50)) {
  }
  runtime.delivery().journal().set_sink(nullptr);

  const std::vector<long>& marks = ticks.marks();
  if (marks.size() <= warm_up + 1) {
    std::fprintf(stderr, "quelmora-win32-allocations: only %zu ticks\n", marks.size());
    return 1;
  }
  std::vector<long> per_tick;
  for (std::size_t i = warm_up + 1; i < marks.size(); ++i)
    per_tick.push_back(marks[i] - marks[i - 1]);
  std::sort(per_tick.begin(), per_tick.end());
  long total = 0;
  for (const long count : per_tick) total += count;
  std::printf(
      "%zu ticks after %zu of warm-up: %.2f allocations a tick (median %ld, fewest %ld, most "
      "%ld)\n",
      per_tick.size(), warm_up, static_cast<double>(total) / static_cast<double>(per_tick.size()),
      per_tick[per_tick.size() / 2], per_tick.front(), per_tick.back());
  return 0;
}
