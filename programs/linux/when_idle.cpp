#include "programs/linux/when_idle.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbus/mutter_idle_source.h"
#include "platform/dbus/session_bus.h"
#include "platform/idle/idle_watch.h"
#include "platform/posix/exit_signals.h"
#include "platform/posix/saver_process.h"
// The desktop backends' sources this build has (QUELMORA_X11, QUELMORA_WAYLAND).
#if QUELMORA_WITH_WAYLAND
#include "platform/wayland/wayland_idle_source.h"
#endif
#if QUELMORA_WITH_X11
#include "platform/x11/x11_idle_source.h"
#endif

namespace quelmora::program {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int WatchWhenIdle(int seconds, int exit_signals) {
  std::vector<std::string> tried;  // why each source that was asked is not used
  std::string error;
  std::unique_ptr<idle::IdleSource> source;
  std::vector<idle::IdleBlocker*> blockers;
  // Each source asked answers, or the watcher gives up.
  constexpr int kAnswerSeconds = 10;
  auto deadline = std::make_unique<posix::StartUpDeadline>(
      kAnswerSeconds, "quelmora: the desktop did not answer in 10 s");
  // GNOME's monitor first: made before anything else opens the session bus.
  if (dbus::SessionBusReachable()) {
    source = dbus::MutterIdleSource::Connect(seconds, error);
    if (!source) tried.push_back(error);
  }
  // A compositor that answers is the session: its X server (XWayland) sees
  // only the input of X programs, so its timer is no use.
  bool compositor = false;
#if QUELMORA_WITH_WAYLAND
  if (!source && Set("WAYLAND_DISPLAY")) {
    error.clear();
    source = wayland::WaylandIdleSource::Connect(seconds, error, &compositor);
    if (!source) tried.push_back(error);
  }
#endif
#if QUELMORA_WITH_X11
  std::unique_ptr<x11::X11IdleSource> x_source;
  if (!source && !compositor && Set("DISPLAY")) {
    error.clear();
    x_source = x11::X11IdleSource::Connect(seconds, error);
    if (x_source) {
      blockers.push_back(x_source.get());
      source = std::move(x_source);
    } else {
      tried.push_back(error);
    }
  }
#endif
  if (!source) {
    std::string why;
    for (const std::string& reason : tried) why += (why.empty() ? "" : "; ") + reason;
    std::fprintf(stderr, "quelmora: this desktop tells no idle time (%s)\n",
                 why.empty() ? "no display" : why.c_str());
    return 1;
  }
  std::unique_ptr<dbus::SessionBlockers> session;
  if (dbus::SessionBusReachable()) {
    session = dbus::SessionBlockers::Connect(error);
    if (session) blockers.push_back(session.get());
  }
  deadline.reset();
  std::fprintf(stderr, "quelmora: starting the saver after %d s without input, told by %.*s\n",
               seconds, static_cast<int>(source->name().size()), source->name().data());
  posix::SaverProcess saver(posix::OwnProgram(), {"quelmora", "/s"});
  return idle::WatchIdleness(*source, blockers, saver, exit_signals, stderr);
}

}  // namespace quelmora::program
