#pragma once

namespace quelmora::program {

// quelmora --when-idle SECONDS: the resident watcher that starts `quelmora
// /s` after SECONDS without input and again after each return, asking the
// desktop (GNOME's idle monitor on the session bus, the compositor's idle
// notifications, the X server's screen-saver timer, in that order). Writes
// which on stderr; the exit status: 0 on SIGTERM, SIGINT or SIGHUP or when
// the session ends, 1 where the desktop tells no idle time.
int WatchWhenIdle(int seconds, int exit_signals);

}  // namespace quelmora::program
