#pragma once

#include <memory>
#include <string>

#include "platform/idle/idle_source.h"

namespace quelmora::x11 {

// The X server's own screen-saver timer, through the MIT-SCREEN-SAVER
// extension: the server's timeout becomes the watched time while the source
// lives (the old one comes back when it ends), and the server's screen
// saver is an invisible window of the source's, so that the server blanks
// nothing itself. A program that suspends the server's screen saver (a
// video player) keeps kIdle from coming. It also blocks the saver while
// XScreenSaver runs on the display.
class X11IdleSource : public idle::IdleSource, public idle::IdleBlocker {
 public:
  // Null, with `error` set, when the display cannot be opened or has no
  // MIT-SCREEN-SAVER. `seconds`: 1 .. 32767, as the server's timeout is.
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
