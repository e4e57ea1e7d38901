// Heap allocations per tick of the saver on the real Qt runtime: the
// program's own, Qt's and the libraries' (malloc and its kin are counted,
// which new reaches too). It runs the saver for a number of real seconds on
// whatever Qt platform the environment gives (a headless X server, or
// offscreen), then prints the allocations of each tick after the warm-up.
//
// usage: quelmora-qt-allocations [SECONDS] [WARM-UP TICKS]
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "bench/tick_allocations.h"
#include "platform/delivery.h"
#include "platform/journal.h"
#include "platform/qt/qt_backend.h"
#include "platform/runtime_on.h"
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

  quelmora::qt::QtBackend::PrepareApplication();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  quelmora::RuntimeOn<quelmora::qt::QtBackend> qt(
      quelmora::qt::QtBackend::Options{.command_line = "/s",
                                       .settings_folder = folder,
                                       .lock_folders = {folder},
                                       .lock_scope = "bench"});
  quelmora::Runtime& runtime = qt.runtime;
  quelmora::bench::TickCounter ticks(g_allocations, 100'000);
  runtime.delivery().journal().set_sink(&ticks);
  quelmora::Program program(runtime);
  program.Start();
  QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
  app.exec();
  runtime.delivery().journal().set_sink(nullptr);

  if (!ticks.PrintPerTick("quelmora-qt-allocations", warm_up,
                          qPrintable(QGuiApplication::platformName())))
    return 1;
  std::filesystem::remove_all(folder);
  return 0;
}
