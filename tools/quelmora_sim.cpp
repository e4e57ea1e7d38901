// quelmora-sim: runs the program on the simulated runtime and prints its
// journal, one line per event, in virtual time.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#include "platform/delivery.h"
#include "platform/model/file_journal_sink.h"
#include "platform/runtime_on.h"
#include "platform/services/host_services.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_desktop.h"
#include "startup/program.h"
#include "tools/sim_cli.h"

// Exit codes: 0 after a completed run or a printed help text, 1 when standard output fails, 2 when
// the command line or a scheduled input is rejected.
int main(int argc, char** argv) {
  quelmora::tools::SimOptions options;
  try {
    // The braces build the argument vector from argv[1] onward, leaving out the program's own
    // name. Parsing comes before the desktop exists, so a bad option ends the run with nothing on
    // stdout.
    options = quelmora::tools::ParseSimOptions({argv + 1, argv + argc});
  } catch (const std::invalid_argument& error) {
    std::cerr << "quelmora-sim: " << error.what() << "\n" << quelmora::tools::kSimUsage;
    return 2;
  }
  if (options.help) {
    std::cout << quelmora::tools::kSimUsage << std::flush;
    return std::cout ? 0 : 1;
  }

  quelmora::SimDesktop desktop(options.screen);
  // Windows and inputs are handed to the desktop before the program starts, so even an input at
  // time 0 is already scheduled when the clock first runs.
  for (const std::string& title : options.windows) desktop.AddForeignWindow(title);
  for (auto& scheduled : options.inputs) desktop.At(scheduled.at_ms, scheduled.input);

  std::shared_ptr<quelmora::SettingsStore> settings;
  if (options.settings_file) settings = quelmora::host::SettingsFile(*options.settings_file);
  quelmora::RuntimeOn<quelmora::SimBackend> sim(
      desktop, quelmora::SimBackend::Options{.command_line = options.command_line,
                                             .seed = options.seed,
                                             .pictures = quelmora::host::PictureReaderOfHost(),
                                             .files = quelmora::host::FileSystemOfHost(),
                                             .settings = settings,
                                             .drives = options.drives,
                                             .start_folder = {}});
  quelmora::FileJournalSink sink(stdout, false);
  // The sink must be in place before Program is constructed and started, or events from startup
  // would be missing from the printed journal.
  sim.runtime.delivery().journal().set_sink(&sink);
  quelmora::Program program(sim.runtime);
  program.Start();
  try {
    if (options.for_ms) {
      desktop.RunUntil(*options.for_ms);
    } else {
      // Without --for the limit is the largest 64-bit time, so in practice the run lasts until the
      // program ends.
      desktop.RunUntilEnded(std::numeric_limits<std::int64_t>::max());
    }
  } catch (const quelmora::SimInputError& error) {
    // Flushing first puts the journal lines leading up to the rejected input ahead of the error
    // text when both streams share a terminal.
    std::fflush(stdout);
    std::cerr << "quelmora-sim: --at " << desktop.NowMs() << ": " << error.what() << "\n";
    return 2;
  }
  // A journal cut short (a full disk, a closed pipe) is a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::cerr << "quelmora-sim: cannot write the journal: " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}
