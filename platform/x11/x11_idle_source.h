#pragma once

#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace quelmora::x11 {

// The X server's count of the time since the last input (the SYNC
// extension's IDLETIME counter), watched through alarms that the server
// raises when the count passes the watched time and when input sets it
// back: no polling, and nothing of the server's own changed, so that
// XScreenSaver, `xset s` and other watchers beside it neither change what
// this source hears nor are changed by it. An application that resets the
// server's screen saver (xdg-screensaver reset) sets the count back as input
// does. It also blocks the saver while XScreenSaver runs on the display.
class X11IdleSource : public idle::IdleSource, public idle::IdleBlocker {
 public:
  // Null, with `error` set, when the display cannot be opened or keeps no
  // IDLETIME counter. `seconds`: 1 .. 32767.
  static std::unique_ptr<X11IdleSource> Connect(int seconds, std::string& error);
  ~X11IdleSource() override;
  X11IdleSource(const X11IdleSource&) = delete;
  X11IdleSource& operator=(const X11IdleSource&) = delete;

  std::string_view name() const override;
  int Prepare(std::vector<pollfd>& descriptors) override;
  bool Dispatch(std::span<const pollfd> polled, std::vector<idle::Presence>& changes) override;
  void WatchAgain() override;
  std::string WhyNot() override;

 private:
  struct Server;
  explicit X11IdleSource(std::unique_ptr<Server> server);
  std::unique_ptr<Server> server_;
};

}  // namespace quelmora::x11
