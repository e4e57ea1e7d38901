#pragma once

namespace quelmora::posix {

// SIGTERM, SIGINT and SIGHUP (how daemons and terminals end a program),
// turned into a readable pipe so that an event loop can end cleanly rather
// than die in the handler; SIGPIPE and SIGXFSZ ignored, so that the call
// that would have raised them fails and says so. Returns the pipe's read
// end, or -1; the first call makes it, later ones return it. A program that links
// early_exit_signals.cpp has it made before any library's initialisers run.
int ExitSignalPipe();

}  // namespace quelmora::posix
