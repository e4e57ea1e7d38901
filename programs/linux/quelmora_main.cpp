// quelmora: the screen saver on the Linux desktop. The saver screen is drawn
// straight on the Wayland compositor or the X server; the settings dialog is a program of its own
// (Qt), started in this process's place, so that the saver never loads a
// toolkit.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/delivery.h"
#include "platform/posix/exit_signals.h"
#include "platform/posix/runtime_titles.h"
#include "platform/posix/saver_process.h"
#include "platform/runtime_on.h"
// The desktop backends this build has (QUELMORA_X11, QUELMORA_WAYLAND).
#if QUELMORA_WITH_WAYLAND
#include "platform/wayland/wayland_backend.h"
#endif
#if QUELMORA_WITH_X11
#include "platform/x11/x11_backend.h"
#endif
#include "programs/linux/arguments.h"
#include "programs/linux/backend_choice.h"
#include "programs/linux/command_options.h"
#include "programs/linux/exit_status.h"
#include "programs/linux/journal_file.h"
#include "programs/linux/when_idle.h"
#include "startup/program.h"
#include "startup/start_mode.h"

namespace {

constexpr const char* kHelp =
    "usage: quelmora [/s | /c | /p HANDLE]\n"
    "       quelmora --root | --window-id ID\n"
    "       quelmora --when-idle [SECONDS]\n"
    "       quelmora --help | --version\n"
    "\n"
    "A screen saver: ten copies of one picture on black, in a 38-second dance.\n"
    "\n"
    "On its own:\n"
    "  /s              run the screen saver on every monitor; a mouse move, a click\n"
    "                  or a key ends it, and only one copy runs per display\n"
    "  /c, nothing     open the settings dialog, where the picture is chosen\n"
    "  /p HANDLE       preview request: shows nothing\n"
    "  --when-idle [SECONDS]\n"
    "                  stay resident and start the saver after SECONDS (1 to 32767,\n"
    "                  default 300) without input, each time, as the desktop tells;\n"
    "                  ends with the session or on SIGTERM\n"
    "Inside a screen-saver daemon (XScreenSaver, MATE, Xfce):\n"
    "  --root, -root   draw into $XSCREENSAVER_WINDOW, or the root window\n"
    "  --window-id ID, -window-id ID\n"
    "                  draw into the window ID (decimal or 0x hex), at its size\n"
    "                  The daemon keeps the input and ends the saver with SIGTERM;\n"
    "                  nothing is grabbed and copies run side by side. With\n"
    "                  $XSCREENSAVER_WINDOW set and no switch, that window is used.\n"
    "  -display NAME, --display NAME\n"
    "                  the X display to use, instead of $DISPLAY\n"
    "  -h, --help      show this help and exit\n"
    "      --version   show the version and licence and exit\n"
    "\n"
    "The chosen picture is kept in $XDG_CONFIG_HOME/Velmarin.conf ([quelmora] saverimage).\n"
    "QUELMORA_JOURNAL=FILE writes a journal of everything the program does to FILE.\n"
    "/s runs on the Wayland compositor when WAYLAND_DISPLAY is set, else on X11;\n"
    "QUELMORA_BACKEND=wayland or QUELMORA_BACKEND=x11 chooses.\n"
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

// How long a display may take to answer at start-up.
constexpr int kDisplayAnswerSeconds = 10;

// The dialog's program: beside this one in a build, in libexec once installed.
std::string SettingsProgram() {
  std::string folder = quelmora::posix::OwnProgram();
  if (folder.empty()) return {};
  folder.erase(folder.rfind('/') + 1);
  for (const std::string& candidate :
       {folder + "quelmora-settings", folder + QUELMORA_SETTINGS_FROM_BIN "/quelmora-settings"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Starts the dialog's program in this process's place, with the same
// arguments and environment; returns only when it cannot.
int RunSettingsProgram(char** argv, int exit_signals) {
  // Ended before it could start: nothing to open.
  pollfd signals{exit_signals, POLLIN, 0};
  if (exit_signals >= 0 && ::poll(&signals, 1, 0) == 1) return 0;
  const std::string program = SettingsProgram();
  if (!program.empty()) {
    argv[0] = const_cast<char*>(program.c_str());
    ::execv(program.c_str(), argv);
  }
  std::fprintf(stderr, "quelmora: cannot start the settings dialog %s: %s\n",
               program.empty() ? "quelmora-settings" : program.c_str(),
               program.empty() ? "not installed beside quelmora" : std::strerror(errno));
  return 1;
}

// No window system to show the saver on: said on stderr, status 1.
int NoDisplay(quelmora::StartMode mode, const std::string& error,
              quelmora::program::JournalFile& journal) {
  // A preview request, or a switch that starts nothing, shows nothing
  // with or without a display.
  if (mode == quelmora::StartMode::kNothing) return journal.Close() ? 0 : 1;
  std::fprintf(stderr, "quelmora: %s\n", error.c_str());
  return 1;
}

// Runs the program on `connected` until it ends; its exit status. `titles`
// are the window titles the copies share, null when they do not look for
// each other.
template <typename SaverBackend, typename Titles>
int RunSaver(std::unique_ptr<SaverBackend> connected, Titles* titles,
             quelmora::program::JournalFile& journal) {
  SaverBackend& backend = *connected;
  quelmora::Runtime runtime(std::move(connected));
  runtime.set_error_output(stderr);
  journal.Attach(runtime);

  quelmora::Program program(runtime);
  // Copies started at the same moment look for each other one at a time; a
  // copy that has shown its window (or ended) lets the next one look.
  const auto starting = titles != nullptr ? titles->HoldStart(10'000) : 0;
  program.Start();
  if (titles != nullptr) titles->Release(starting);
  const int loop = backend.Run();  // returns at once if the program has already ended
  journal.Detach(runtime);
  const int status = loop != 0 ? loop : runtime.exit_status();
  return journal.Close() ? status : 1;
}

int Main(int argc, char** argv) {
  // First of all: a daemon's SIGTERM at any moment from here on ends the
  // program normally (status 0), not by the signal.
  int exit_signals = quelmora::posix::ExitSignalPipe();
  using quelmora::program::CommandOptions;
  const CommandOptions options = quelmora::program::ParseCommandOptions(
      std::vector<std::string_view>(argv + 1, argv + argc), std::getenv("XSCREENSAVER_WINDOW"));
  switch (options.action) {
    case CommandOptions::Action::kHelp:
      std::fputs(kHelp, stdout);
      return 0;  // whether it was written is checked on the way out
    case CommandOptions::Action::kVersion:
      std::fputs(kVersion, stdout);
      return 0;
    case CommandOptions::Action::kUsageError:
      std::fprintf(stderr, "quelmora: %s; see 'quelmora --help'\n", options.error.c_str());
      return 2;
    case CommandOptions::Action::kEnvironmentError:
      std::fprintf(stderr, "quelmora: %s\n", options.error.c_str());
      return 1;
    case CommandOptions::Action::kRun:
    case CommandOptions::Action::kWhenIdle:
      break;
  }
  // Made at load; asked again, it says why it could not be.
  if (exit_signals < 0) exit_signals = quelmora::posix::ExitSignalPipe();
  if (exit_signals < 0) {
    std::fprintf(stderr, "quelmora: cannot catch the exit signals: %s\n", std::strerror(errno));
    return 1;
  }
  // The display named on the command line is the one for everything,
  // the dialog's program and the watcher's savers included.
  if (!options.display.empty()) ::setenv("DISPLAY", options.display.c_str(), 1);
  // From here on an exit signal ends the program at once, status 0, except
  // in the event loops' waits, which read the pipe and end cleanly: the
  // display libraries' own waits (connecting, round trips, a flush to a
  // server that does not read) never look at it.
  const quelmora::posix::EndAtExitSignal end_at_exit_signal;
  if (options.action == CommandOptions::Action::kWhenIdle) {
    return quelmora::program::WatchWhenIdle(options.idle_seconds, exit_signals);
  }
  const std::string command_line =
      options.hosted ? "/s" : quelmora::program::JoinArguments(options.switches);
  const quelmora::StartMode mode = quelmora::StartModeOf(command_line);
  if (mode == quelmora::StartMode::kSettings) return RunSettingsProgram(argv, exit_signals);

  const quelmora::program::BackendChoice choice = quelmora::program::ChooseBackend(
      options.hosted || !options.display.empty(), std::getenv("QUELMORA_BACKEND"),
      std::getenv("WAYLAND_DISPLAY"));
  if (!choice.error.empty()) {
    std::fprintf(stderr, "quelmora: %s\n", choice.error.c_str());
    return 2;
  }

  quelmora::program::JournalFile journal;
  if (!journal.Open()) return 1;
  // A daemon (or the terminal) ends the program with a signal (exit_signals):
  // leave the event loop and end as after any other exit, status 0.
  auto flush = [&journal] { return journal.Flush(); };
  std::string error;
  std::string wayland_error;  // why the compositor was not used, when it was tried
  // Connected, with what the display says of itself, or given up.
  auto deadline = std::make_unique<quelmora::posix::StartUpDeadline>(
      kDisplayAnswerSeconds, "quelmora: the display did not answer in 10 s");
  if (choice.system == quelmora::program::BackendChoice::System::kWayland) {
#if QUELMORA_WITH_WAYLAND
    using quelmora::wayland::WaylandBackend;
    bool closed = false;
    std::unique_ptr<WaylandBackend> connected =
        WaylandBackend::Connect({.command_line = command_line,
                                 .settings_folder = quelmora::program::SettingsFolder(),
                                 .exit_signals = exit_signals,
                                 .before_wait = flush},
                                error, &closed);
    if (connected) {
      deadline.reset();
      quelmora::WindowTitles* titles = connected->Titles();
      return RunSaver(std::move(connected), titles, journal);
    }
    // A compositor that answered and then closed the connection is a
    // session ending: its X server (if any) goes with it.
    if (choice.forced || closed) return NoDisplay(mode, error, journal);
    // No compositor, or one without what the saver needs: its X server.
    wayland_error = error + "; ";
    error.clear();
#else
    if (choice.forced) return NoDisplay(mode, "this build has no Wayland backend", journal);
    wayland_error = "this build has no Wayland backend; ";
#endif
  }
#if QUELMORA_WITH_X11
  using quelmora::x11::X11Backend;
  std::optional<X11Backend::Host> host;
  if (options.hosted) host = X11Backend::Host{.window = options.window_id};
  std::unique_ptr<X11Backend> connected =
      X11Backend::Connect({.command_line = command_line,
                           .settings_folder = quelmora::program::SettingsFolder(),
                           .exit_signals = exit_signals,
                           .before_wait = flush},
                          error, host);
  deadline.reset();
  if (!connected) return NoDisplay(mode, wayland_error + error, journal);
  // Hosted copies do not look for each other at all.
  quelmora::WindowTitles* titles = connected->Titles();
  return RunSaver(std::move(connected), titles, journal);
#else
  return NoDisplay(mode, wayland_error + "this build has no X11 backend", journal);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  return quelmora::program::ExitStatusAfterOutput(Main(argc, argv));
}
