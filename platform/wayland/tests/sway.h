#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/model/frame_layout.h"

// A headless sway of the test's own, gone with the object: as an
// unprivileged user when the test runs as root (sway will not run as
// root), in a home and runtime folder of its own.
namespace quelmora::wayland::testing {

struct SwayOutput {
  int width = 800;
  int height = 600;
  double scale = 1;  // fractional too: 1.5
};

// A screen read back, as the core's frames are held: 0xFFRRGGBB.
using Capture = FrameImage;

class Sway {
 public:
  // Outputs HEADLESS-1, HEADLESS-2... side by side; `config` adds lines to
  // sway's configuration.
  explicit Sway(const std::vector<SwayOutput>& outputs, const std::string& config = "");
  ~Sway();
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  bool started() const { return !socket_.empty(); }
  // The compositor's socket, as an absolute path (a WAYLAND_DISPLAY value).
  const std::string& socket() const { return socket_; }
  // Runs swaymsg with `arguments` (a shell word list); true when it succeeds.
  bool Message(const std::string& arguments) const;
  // Output `name` as the compositor shows it now; empty when it cannot be read.
  std::optional<Capture> Read(const std::string& name) const;

 private:
  bool Ready() const;

  std::string home_;
  std::string runtime_;
  pid_t pid_ = -1;
  std::string socket_;
  std::string ipc_;
};

}  // namespace quelmora::wayland::testing
