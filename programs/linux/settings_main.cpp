// quelmora-settings: the settings dialog of the quelmora screen saver, on Qt.
// The quelmora program starts it in its own place for "/c" or no switch.
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/delivery.h"
#include "platform/posix/exit_signals.h"
#include "platform/qt/qt_backend.h"
#include "platform/runtime_on.h"
#include "platform/xdisplay/session_titles.h"
#include "programs/linux/arguments.h"
#include "programs/linux/command_options.h"
#include "programs/linux/exit_status.h"
#include "programs/linux/journal_file.h"
#include "startup/program.h"
#include "startup/start_mode.h"

namespace {

using quelmora::program::Environment;

bool HasArgument(int argc, char** argv, const char* wanted) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], wanted) == 0) return true;
  }
  return false;
}

// The dialog runs on X as the saver does (XWayland on a Wayland desktop),
// unless the user chose a Qt platform.
void ChoosePlatform(int argc, char** argv) {
  if (Environment("QT_QPA_PLATFORM").empty() && !HasArgument(argc, argv, "-platform")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
}

// Qt asks the session bus for accessibility and desktop settings. With no
// bus to be found, libdbus would start one through dbus-launch (dbus-x11),
// which outlives the dialog; an address of no known transport makes the
// lookup fail at once instead, and Qt goes on without.
void KeepToTheSessionBusThereIs() {
  if (!Environment("DBUS_SESSION_BUS_ADDRESS").empty()) return;
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  struct stat info {};
  if (!runtime.empty() && ::stat((runtime + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
    return;  // the user's bus, where libdbus looks by itself
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

int Main(int argc, char** argv) {
  // First of all, so that a signal at any moment ends the program normally:
  // one that comes before the event loop runs is read when it starts.
  const int exit_signals = quelmora::posix::ExitSignalPipe();
  if (exit_signals < 0) {
    // Made at load; asked again, it says why it could not be.
    std::fprintf(stderr, "quelmora-settings: cannot catch the exit signals: %s\n",
                 std::strerror(errno));
    return 1;
  }
  const quelmora::program::CommandOptions options = quelmora::program::ParseCommandOptions(
      std::vector<std::string_view>(argv + 1, argv + argc), nullptr);
  const std::string command_line = quelmora::program::JoinArguments(options.switches);
  if (options.action != quelmora::program::CommandOptions::Action::kRun ||
      quelmora::StartModeOf(command_line) != quelmora::StartMode::kSettings) {
    std::fprintf(stderr, "quelmora-settings: only opens the settings dialog; run quelmora %s\n",
                 command_line.c_str());
    return 2;
  }
  // Qt and the window titles on the same display, the one named on the
  // command line if any.
  if (!options.display.empty()) ::setenv("DISPLAY", options.display.c_str(), 1);
  ChoosePlatform(argc, argv);
  KeepToTheSessionBusThereIs();
  // Until the event loop reads the exit-signal pipe, a signal ends the
  // program at once: connecting to the display waits on its own. (No time
  // limit: a user's X server may be started for the dialog, as XWayland is
  // on demand, and take its time under load.)
  auto end_at_exit_signal = std::make_unique<quelmora::posix::EndAtExitSignal>();
  std::string error;
  std::unique_ptr<quelmora::WindowTitles> titles =
      quelmora::x11::OpenSessionTitles(options.display, error);
  if (!titles) {
    std::fprintf(stderr, "quelmora: %s\n", error.c_str());
    return 1;
  }
  quelmora::program::JournalFile journal;
  if (!journal.Open()) return 1;

  // Qt names a hidden window of its own after the application; only the
  // program's forms may carry the titles that other copies look for.
  QCoreApplication::setApplicationName("Velmarin quelmora");
  quelmora::qt::QtBackend::PrepareApplication();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the program ends when no form is loaded
  quelmora::RuntimeOn<quelmora::qt::QtBackend> qt(
      quelmora::qt::QtBackend::Options{.command_line = command_line,
                                       .settings_folder = quelmora::program::SettingsFolder(),
                                       .titles = std::move(titles)});
  quelmora::qt::QtBackend& backend = qt.backend;
  quelmora::Runtime& runtime = qt.runtime;
  runtime.set_error_output(stderr);
  journal.Attach(runtime);
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                   [&journal] {
                     if (!journal.Flush()) QCoreApplication::exit(1);
                   });

  // A signal (from the terminal, or the session ending) leaves the event
  // loop and ends as after any other exit, journal flushed, status 0.
  std::unique_ptr<QSocketNotifier> on_signal;
  if (exit_signals >= 0) {
    on_signal = std::make_unique<QSocketNotifier>(exit_signals, QSocketNotifier::Read);
    QObject::connect(on_signal.get(), &QSocketNotifier::activated, [exit_signals] {
      char byte = 0;
      [[maybe_unused]] const ssize_t got = ::read(exit_signals, &byte, 1);
      QCoreApplication::exit(0);
    });
  }

  quelmora::Program program(runtime);
  // Copies started at the same moment look for each other one at a time.
  const auto starting = backend.Titles()->HoldStart(10'000);
  program.Start();
  backend.Titles()->Release(starting);
  end_at_exit_signal.reset();
  const int loop = app.exec();  // returns at once if the program has already ended
  journal.Detach(runtime);
  const int status = loop != 0 ? loop : runtime.exit_status();
  return journal.Close() ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return quelmora::program::ExitStatusAfterOutput(Main(argc, argv));
}
