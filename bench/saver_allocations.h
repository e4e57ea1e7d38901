#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/counting_malloc.h"
#include "bench/tick_allocations.h"
#include "platform/delivery.h"
#include "platform/runtime.h"
#include "startup/program.h"

// The allocation counters of the Linux backends, which run the saver on the
// real display for a while and print what each tick allocated.
namespace quelmora::bench {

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
