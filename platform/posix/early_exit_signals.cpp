// Linked into a program (not taken from a library, where nothing would pull
// it in): its exit signals are caught from the first instruction of its
// own, before the shared libraries' initialisers run, which take a few
// milliseconds in which a daemon's SIGTERM would otherwise kill it by the
// signal. Only system calls run this early.

#include "platform/posix/exit_signals.h"

namespace {

void MakeExitSignalPipe() { quelmora::posix::ExitSignalPipe(); }

[[gnu::used,
  gnu::section(".preinit_array")]] void (*const kEarlyExitSignals)() = &MakeExitSignalPipe;

}  // namespace
