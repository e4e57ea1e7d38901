// Preloaded into a program (LD_PRELOAD), it sends the program SIGTERM while
// its libraries initialise, before its main: as a daemon's SIGTERM sent the
// moment it started the program lands.

#include <signal.h>

namespace {

[[gnu::constructor]] void SignalWhileLoading() { ::raise(SIGTERM); }

}  // namespace
