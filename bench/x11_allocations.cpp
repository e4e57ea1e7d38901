// Heap allocations per tick of the saver on the real X11 runtime: the
// program's own, xcb's and the libraries' (malloc and its kin are counted,
// which new reaches too). It runs the saver for a number of real seconds on
// the X server $DISPLAY names, then prints the allocations of each tick
// after the warm-up.
//
// usage: quelmora-x11-allocations [SECONDS] [WARM-UP TICKS]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "bench/tick_allocations.h"
#include "platform/delivery.h"
#include "platform/model/journal.h"
#include "platform/runtime.h"
#include "platform/x11/x11_backend.h"
#include "startup/program.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<long> g_allocations{0};

void Count() { g_allocations.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
  Count();
  return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  Count();
  *out = __libc_memalign(alignment, size);
  return *out != nullptr ? 0 : 12;  // ENOMEM
}
}

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 45;
  const std::size_t warm_up = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 20;
  char folder[] = "/tmp/quelmora-allocations-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;

  // The loop ends when the time is up, as on an exit signal.
  int stop[2];
  if (::pipe(stop) != 0) return 1;
  std::string error;
  auto backend = quelmora::x11::X11Backend::Connect(
      {.command_line = "/s", .settings_folder = folder, .exit_signals = stop[0]}, error);
  if (!backend) {
    std::fprintf(stderr, "quelmora-x11-allocations: %s\n", error.c_str());
    return 1;
  }
  quelmora::x11::X11Backend& x11 = *backend;
  quelmora::Runtime runtime(std::move(backend));
  quelmora::bench::TickCounter ticks(g_allocations, 100'000);
  runtime.delivery().journal().set_sink(&ticks);
  quelmora::Program program(runtime);
  program.Start();
  std::thread timer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    [[maybe_unused]] const ssize_t written = ::write(stop[1], "x", 1);
  });
  x11.Run();
  timer.join();
  runtime.delivery().journal().set_sink(nullptr);

  if (!ticks.PrintPerTick("quelmora-x11-allocations", warm_up, "X11")) return 1;
  std::filesystem::remove_all(folder);
  return 0;
}
