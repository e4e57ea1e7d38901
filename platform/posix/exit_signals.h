#pragma once

namespace quelmora::posix {

// SIGTERM, SIGINT and SIGHUP (how daemons and terminals end a program),
// turned into a readable pipe so that an event loop can end cleanly rather
// than die in the handler; SIGPIPE and SIGXFSZ ignored, so that the call
// that would have raised them fails and says so. Returns the pipe's read
// end, or -1; the first call makes it, later ones return it. A program that links
// early_exit_signals.cpp has it made before any library's initialisers run.
int ExitSignalPipe();

// While one lives, an exit signal ends the program at once with status 0
// instead of being written to the pipe: for the calls into display
// libraries that wait on their own (connecting, round trips, a flush to a
// server that does not read), which would never look at the pipe. Nested
// ones count; a ServedExitSignals inside one lets an event loop's wait,
// which serves the pipe, end cleanly instead.
class EndAtExitSignal {
 public:
  EndAtExitSignal();
  ~EndAtExitSignal();
  EndAtExitSignal(const EndAtExitSignal&) = delete;
  EndAtExitSignal& operator=(const EndAtExitSignal&) = delete;
};

// Around a wait that serves the exit-signal pipe: signals go to the pipe
// again while it lives.
class ServedExitSignals {
 public:
  ServedExitSignals();
  ~ServedExitSignals();
  ServedExitSignals(const ServedExitSignals&) = delete;
  ServedExitSignals& operator=(const ServedExitSignals&) = delete;

 private:
  int saved_;
};

// While one lives, a start-up that has not finished `seconds` after it was
// made writes `line` (and a newline) to stderr and ends the program with
// status 1: for a display that accepts the connection and never answers.
// One at a time; `line` must outlive it.
class StartUpDeadline {
 public:
  StartUpDeadline(int seconds, const char* line);
  ~StartUpDeadline();
  StartUpDeadline(const StartUpDeadline&) = delete;
  StartUpDeadline& operator=(const StartUpDeadline&) = delete;
};

}  // namespace quelmora::posix
