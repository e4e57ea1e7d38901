// quelmora: the screen saver on the Linux desktop.
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/delivery.h"
#include "platform/file_journal_sink.h"
#include "platform/posix/exit_signals.h"
#include "platform/posix/regular_file.h"
#include "platform/qt/host_window.h"
#include "platform/qt/qt_backend.h"
#include "platform/runtime_on.h"
#include "programs/linux/command_options.h"
#include "startup/program.h"

namespace {

constexpr const char* kHelp =
    "usage: quelmora [/s | /c | /p HANDLE]\n"
    "       quelmora --root | --window-id ID\n"
    "       quelmora --help | --version\n"
    "\n"
    "A screen saver: ten copies of one picture on black, in a 38-second dance.\n"
    "\n"
    "On its own:\n"
    "  /s              run the screen saver on every monitor; a mouse move, a click\n"
    "                  or a key ends it, and only one copy runs per display\n"
    "  /c, nothing     open the settings dialog, where the picture is chosen\n"
    "  /p HANDLE       preview request: shows nothing\n"
    "Inside a screen-saver daemon (XScreenSaver, MATE, Xfce):\n"
    "  --root, -root   draw into $XSCREENSAVER_WINDOW, or the root window\n"
    "  --window-id ID, -window-id ID\n"
    "                  draw into the window ID (decimal or 0x hex), at its size\n"
    "                  The daemon keeps the input and ends the saver with SIGTERM;\n"
    "                  nothing is grabbed and copies run side by side. With\n"
    "                  $XSCREENSAVER_WINDOW set and no switch, that window is used.\n"
    "  -h, --help      show this help and exit\n"
    "      --version   show the version and licence and exit\n"
    "\n"
    "The chosen picture is kept in $XDG_CONFIG_HOME/Velmarin.conf ([quelmora] saverimage).\n"
    "QUELMORA_JOURNAL=FILE writes a journal of everything the program does to FILE.\n"
    "Exit status: 0 when the saver or dialog ends normally (also on SIGTERM, SIGINT\n"
    "or SIGHUP), 1 on a runtime error or when no display can be opened, 2 on a\n"
    "command-line error.\n";

constexpr const char* kVersion =
    "quelmora " QUELMORA_VERSION
    "\n"
    "Copyright (c) 2026 the quelmora developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

std::string JoinArguments(const QStringList& arguments) {
  std::string joined;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += arguments[i].toStdString();
  }
  return joined;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool HasArgument(int argc, char** argv, const char* wanted) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], wanted) == 0) return true;
  }
  return false;
}

// The exit watch needs the pointer's place on the whole screen, which only
// X gives: on a Wayland desktop the program runs on XWayland, unless the
// user chose a Qt platform. Returns false, having said why, when that
// display cannot be opened.
bool ChooseDisplay(int argc, char** argv) {
  if (Environment("QT_QPA_PLATFORM").empty() && !HasArgument(argc, argv, "-platform")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  if (Environment("QT_QPA_PLATFORM") != "xcb" || HasArgument(argc, argv, "-platform")) return true;
  const std::string display = Environment("DISPLAY");
  if (quelmora::qt::CanOpenDisplay(display)) return true;
  std::fprintf(stderr, "quelmora: cannot open the display \"%s\"; is DISPLAY set?\n",
               display.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using quelmora::qt::CommandOptions;
  const CommandOptions options = quelmora::qt::ParseCommandOptions(
      std::vector<std::string_view>(argv + 1, argv + argc), std::getenv("XSCREENSAVER_WINDOW"));
  switch (options.action) {
    case CommandOptions::Action::kHelp:
      std::fputs(kHelp, stdout);
      return 0;
    case CommandOptions::Action::kVersion:
      std::fputs(kVersion, stdout);
      return 0;
    case CommandOptions::Action::kUsageError:
      std::fprintf(stderr, "quelmora: %s; see 'quelmora --help'\n", options.error.c_str());
      return 2;
    case CommandOptions::Action::kRun:
      break;
  }
  if (!ChooseDisplay(argc, argv)) return 1;

  // Qt names a hidden window of its own after the application; only the
  // program's forms may carry the titles that other copies look for.
  QCoreApplication::setApplicationName("Velmarin quelmora");
  quelmora::qt::QtBackend::PrepareApplication();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the program ends when no form is loaded
  std::optional<quelmora::qt::QtBackend::Host> host;
  if (options.hosted) host = quelmora::qt::QtBackend::Host{.window = options.window_id};
  quelmora::RuntimeOn<quelmora::qt::QtBackend> qt(quelmora::qt::QtBackend::Options{
      .command_line = options.hosted ? "/s" : JoinArguments(QApplication::arguments()),
      .settings_folder = quelmora::qt::QtBackend::DefaultSettingsFolder(),
      .lock_folders = quelmora::posix::WindowLocks::DefaultFolders(),
      .lock_scope = Environment("DISPLAY"),
      .host = host});
  quelmora::qt::QtBackend& backend = qt.backend;
  quelmora::Runtime& runtime = qt.runtime;
  if (backend.hosted() && backend.host() == nullptr) {
    std::fprintf(stderr, "quelmora: there is no window 0x%x to draw into\n",
                 options.window_id.value_or(0));
    return 1;
  }
  if (!backend.hosted() && !backend.window_locks().usable()) {
    std::fprintf(stderr,
                 "quelmora: no private folder for the lock files that keep copies apart "
                 "(tried $XDG_RUNTIME_DIR/quelmora, /tmp/quelmora-UID, ~/.cache/quelmora-locks); "
                 "not starting\n");
    return 1;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> journal_file(nullptr, &std::fclose);
  std::unique_ptr<quelmora::FileJournalSink> sink;
  if (const char* path = std::getenv("QUELMORA_JOURNAL"); path != nullptr && path[0] != '\0') {
    // A FIFO or a device would make the start wait or write where it must not.
    const quelmora::posix::OpenedFile opened = quelmora::posix::OpenRegularForWriting(path);
    if (opened.fd >= 0) journal_file.reset(::fdopen(opened.fd, "w"));
    if (!journal_file) {
      if (opened.fd >= 0) ::close(opened.fd);
      std::fprintf(stderr, "quelmora: cannot write the journal %s (not a regular file?)\n", path);
      return 1;
    }
    // Written out whenever the program is about to wait (once a tick, not
    // once a line), so that a reader sees every step soon and a program
    // ended from outside loses at most what the last wake-up wrote.
    sink = std::make_unique<quelmora::FileJournalSink>(journal_file.get(), false);
    runtime.delivery().journal().set_sink(sink.get());
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [file = journal_file.get()] { std::fflush(file); });
  }

  // A daemon (or the terminal) ends the program with a signal: leave the
  // event loop and end as after any other exit, journal flushed, status 0.
  const int exit_signals = quelmora::posix::ExitSignalPipe();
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
  // Copies started at the same moment look for each other one at a time; a
  // copy that has shown its window (or ended) lets the next one look.
  // Hosted copies do not look at all.
  const int starting = backend.hosted() ? -1 : backend.window_locks().HoldStart(10'000);
  program.Start();
  quelmora::posix::WindowLocks::Release(starting);
  const int status = app.exec();  // returns at once if the program has already ended
  runtime.delivery().journal().set_sink(nullptr);
  return status;
}
