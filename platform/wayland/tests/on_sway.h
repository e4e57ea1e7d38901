#pragma once

#include <wayland-client.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/runtime.h"
#include "platform/wayland/tests/sway.h"
#include "platform/wayland/wayland_backend.h"

// A runtime on the Wayland backend on a test's sway, with a settings folder
// and a runtime folder of its own.
namespace quelmora::wayland::testing {

class OnSway {
 public:
  explicit OnSway(const Sway& sway) {
    char folder[] = "/tmp/quelmora-wayland-test-XXXXXX";
    if (::mkdtemp(folder) != nullptr) folder_ = folder;
    // The copies' lock files go in a runtime folder of the test's, not the
    // compositor user's.
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    std::string error;
    auto backend = WaylandBackend::Connect(
        {.display = sway.socket(), .settings_folder = folder_ + "/settings"}, error);
    if (!backend) {
      error_ = error;
      return;
    }
    backend_ = backend.get();
    runtime_ = std::make_unique<Runtime>(std::move(backend));
  }
  ~OnSway() {
    runtime_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  OnSway(const OnSway&) = delete;
  OnSway& operator=(const OnSway&) = delete;

  bool connected() const { return runtime_ != nullptr; }
  const std::string& error() const { return error_; }
  Runtime& runtime() { return *runtime_; }
  WaylandBackend& backend() { return *backend_; }

  // Until the compositor has done all that was asked, and every event it
  // sent back is handled and drawn.
  void Settle() {
    for (int round = 0; round < 3; ++round) {
      backend_->ProcessPendingEvents();
      wl_display_roundtrip(backend_->display());
    }
    backend_->ProcessPendingEvents();
  }

 private:
  std::string folder_;
  std::string error_;
  WaylandBackend* backend_ = nullptr;
  std::unique_ptr<Runtime> runtime_;  // last: it goes first
};

}  // namespace quelmora::wayland::testing
