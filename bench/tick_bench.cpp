// Simulated ticks per second and heap allocations per tick of the saver.
// Replacing the global allocation functions is how allocations are counted;
// GCC cannot see that new and delete below pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/delivery.h"
#include "platform/runtime_on.h"
#include "platform/services/host_services.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_desktop.h"
#include "startup/program.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using quelmora::JournalSink;
using quelmora::Program;
using quelmora::RuntimeOn;
using quelmora::SimBackend;
using quelmora::SimDesktop;

// Formats every line and throws it away: the cost of journaling itself.
class DiscardSink final : public JournalSink {
 public:
  void Write(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

struct Saver {
  explicit Saver(JournalSink* sink) {
    sim.runtime.delivery().journal().set_sink(sink);
    program.Start();
  }
  void Tick() { desktop.RunUntil(*sim.backend.NextDue()); }
  SimDesktop desktop;
  RuntimeOn<SimBackend> sim{desktop,
                            SimBackend::Options{.command_line = "/s",
                                                .pictures = quelmora::host::PictureReaderOfHost(),
                                                .files = quelmora::host::FileSystemOfHost()}};
  Program program{sim.runtime};
};

void SteadyTicks(benchmark::State& state, JournalSink* sink) {
  Saver saver(sink);
  for (int i = 0; i < 130; ++i) saver.Tick();  // past the first cycle
  const long before = g_allocations.load();
  std::int64_t ticks = 0;
  for (auto _ : state) {
    saver.Tick();
    ++ticks;
  }
  state.SetItemsProcessed(ticks);
  state.counters["allocs_per_tick"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(ticks);
}

void BM_SteadyTicks(benchmark::State& state) { SteadyTicks(state, nullptr); }
BENCHMARK(BM_SteadyTicks);

void BM_SteadyTicksJournaled(benchmark::State& state) {
  DiscardSink sink;
  SteadyTicks(state, &sink);
}
BENCHMARK(BM_SteadyTicksJournaled);

void BM_SimulatedDay(benchmark::State& state) {
  for (auto _ : state) {
    Saver saver(nullptr);
    saver.desktop.RunUntil(24LL * 60 * 60 * 1000);
    benchmark::DoNotOptimize(saver.program.state().stage);
  }
}
BENCHMARK(BM_SimulatedDay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
