// Heap allocations per tick of the saver on the real Win32 runtime: every
// operator new of the program, its runtime and the C++ library (the system
// DLLs' own heaps are not counted). It runs the saver for a number of real
// seconds on the desktop Windows (or Wine) gives, then prints the
// allocations of each tick after the warm-up.
//
// usage: quelmora-win32-allocations [SECONDS] [WARM-UP TICKS]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "bench/tick_allocations.h"
#include "platform/delivery.h"
#include "platform/model/journal.h"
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

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 45;
  const std::size_t warm_up = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 20;
  quelmora::RuntimeOn<quelmora::win32::Win32Backend> win32(
      quelmora::win32::Win32Backend::Options{.command_line = "/s",
                                             .settings_root = "Software\\quelmora allocations",
                                             .quiet_errors = true});
  quelmora::Runtime& runtime = win32.runtime;
  quelmora::bench::TickCounter ticks(g_allocations, 100'000);
  runtime.delivery().journal().set_sink(&ticks);
  quelmora::Program program(runtime);
  program.Start();
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end && win32.backend.DeliverMessages(50)) {
  }
  runtime.delivery().journal().set_sink(nullptr);

  if (!ticks.PrintPerTick("quelmora-win32-allocations", warm_up, "Win32")) return 1;
  return 0;
}
