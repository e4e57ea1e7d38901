// quelmora: the screen saver on the Linux desktop.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file_journal_sink.h"
#include "platform/posix/regular_file.h"
#include "platform/qt/qt_runtime.h"
#include "startup/program.h"

namespace {

constexpr const char* kHelp =
    "usage: quelmora [/s | /c | /p HANDLE]\n"
    "  /s          run the screen saver; a mouse move, click or key ends it\n"
    "  /c, none    open the settings dialog\n"
    "  /p HANDLE   preview request: shows nothing\n"
    "The chosen picture is kept in $XDG_CONFIG_HOME/Velmarin.conf ([quelmora] saverimage).\n"
    "QUELMORA_JOURNAL=FILE writes a journal of everything the program does to FILE.\n";

std::string JoinArguments(const QStringList& arguments) {
  std::string joined;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += arguments[i].toStdString();
  }
  return joined;
}

// The display whose session the one-copy rule is for ("" off X11).
std::string DisplayName() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr ? display : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quelmora %s\n", QUELMORA_VERSION);
    return 0;
  }

  // Qt names a hidden window of its own after the application; only the
  // program's forms may carry the titles that other copies look for.
  QCoreApplication::setApplicationName("Velmarin quelmora");
  quelmora::qt::QtRuntime::PrepareApplication();
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the program ends when no form is loaded
  quelmora::qt::QtRuntime runtime(
      {.command_line = JoinArguments(QApplication::arguments()),
       .settings_folder = quelmora::qt::QtRuntime::DefaultSettingsFolder(),
       .lock_folders = quelmora::posix::WindowLocks::DefaultFolders(),
       .lock_scope = DisplayName()});
  if (!runtime.window_locks().usable()) {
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
    sink = std::make_unique<quelmora::FileJournalSink>(journal_file.get(), true);
    runtime.journal().set_sink(sink.get());
  }

  quelmora::Program program(runtime);
  // Copies started at the same moment look for each other one at a time; a
  // copy that has shown its window (or ended) lets the next one look.
  const int starting = runtime.window_locks().HoldStart(10'000);
  program.Start();
  quelmora::posix::WindowLocks::Release(starting);
  const int status = app.exec();  // returns at once if the program has already ended
  runtime.journal().set_sink(nullptr);
  return status;
}
