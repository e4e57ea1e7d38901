#pragma once

#include <sys/types.h>

#include <string>

// A headless X server of the test's own, on a display number it picks
// itself, gone with the object.
namespace quelmora::x11::testing {

class Xvfb {
 public:
  // One screen of `width` x `height`; `xft_dpi` published as desktops do
  // (0: none).
  Xvfb(int width, int height, int xft_dpi = 0);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool started() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  // Runs `command` (a shell command line) with DISPLAY set to this server;
  // true when it succeeds.
  bool Run(const std::string& command) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace quelmora::x11::testing
