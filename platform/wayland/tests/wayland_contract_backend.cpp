// The runtime contract suite on the Wayland runtime, on a headless sway of
// its own: one 800 x 600 output at scale 1 (15 twips a pixel), windows
// floating at the top left as the probe's Left and Top say. Input comes
// from a virtual pointer and keyboard in the seat, as a user's devices.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/delivery.h"
#include "platform/model/frame_layout.h"
#include "platform/wayland/tests/sway.h"
#include "platform/wayland/tests/virtual_input.h"
#include "platform/wayland/wayland_backend.h"
#include "tests/contract/contract_backend.h"
#include "tests/contract/posix_run_until.h"

namespace quelmora::contract {
namespace {

using wayland::WaylandBackend;
using wayland::testing::Sway;
using wayland::testing::VirtualInput;

Sway* compositor = nullptr;
constexpr std::uint32_t kWidth = 800, kHeight = 600;

WaylandBackend& BackendOf(Runtime& runtime) {
  return static_cast<WaylandBackend&>(runtime.delivery().backend());
}

class WaylandContractBackend final : public ContractBackend {
 public:
  WaylandContractBackend() {
    std::string error;
    input_ = VirtualInput::Connect(compositor->socket(), error);
    EXPECT_NE(input_, nullptr) << error;
  }
  std::unique_ptr<Runtime> NewRuntime(const std::string& folder) override {
    std::string error;
    auto backend = WaylandBackend::Connect(
        {.display = compositor->socket(), .settings_folder = folder}, error);
    EXPECT_NE(backend, nullptr) << error;
    return std::make_unique<Runtime>(std::move(backend));
  }
  double ScreenTwipsPerPixel() const override { return 15; }
  Point ScreenPixels() const override { return {kWidth, kHeight}; }
  bool RunUntil(Runtime& runtime, const std::function<bool()>& done) override {
    WaylandBackend& backend = BackendOf(runtime);
    return RunConnectionUntil(backend, wl_display_get_fd(backend.display()), done);
  }
  bool Has(Feature) const override { return false; }  // the saver's backend: no widgets
  void ClickWith(Runtime& runtime, Form& form, Point pixel, Button button) override {
    Settle(runtime);
    const PixelRect rect = FormRectOf(form);
    input_->MoveTo(static_cast<std::uint32_t>(rect.x + pixel.x),
                   static_cast<std::uint32_t>(rect.y + pixel.y), kWidth, kHeight);
    input_->Click(button == Button::kLeft    ? BTN_LEFT
                  : button == Button::kRight ? BTN_RIGHT
                                             : BTN_MIDDLE);
    Settle(runtime);
  }
  void MovePointer(Runtime& runtime, Point at) override {
    Settle(runtime);
    input_->MoveTo(static_cast<std::uint32_t>(at.x), static_cast<std::uint32_t>(at.y), kWidth,
                   kHeight);
    Settle(runtime);
  }
  void PressKey(Runtime& runtime, Form&, int key_code) override {
    Settle(runtime);
    input_->Key(key_code == 27 ? 0xFF1B : static_cast<std::uint32_t>(key_code - 'A' + 'a'));
    Settle(runtime);
  }
  void Close(Runtime& runtime, Form& form) override {
    Settle(runtime);
    compositor->Message("'[app_id=\"quelmora\" title=\"" + std::string(form.design().caption) +
                        "\"]' kill");
    Settle(runtime);
  }
  void StrayInput(Runtime& runtime) override {
    input_->MoveTo(kWidth / 2, kHeight / 2, kWidth, kHeight);
    input_->Click(BTN_LEFT);
    input_->Key('a');
    Settle(runtime);
  }

 private:
  static PixelRect FormRectOf(Form& form) { return FrameLayout(form, 15).FormRect(); }
  // What the runtime and the test asked of the compositor has been done,
  // and the events it sent the runtime are handled.
  void Settle(Runtime& runtime) {
    WaylandBackend& backend = BackendOf(runtime);
    for (int round = 0; round < 3; ++round) {
      backend.ProcessPendingEvents();
      input_->Sync();
      wl_display_roundtrip(backend.display());
    }
    backend.ProcessPendingEvents();
  }
  std::unique_ptr<VirtualInput> input_;
};

}  // namespace

std::unique_ptr<ContractBackend> MakeContractBackend() {
  return std::make_unique<WaylandContractBackend>();
}

}  // namespace quelmora::contract

int main(int argc, char** argv) {
  // The copies' lock files in a runtime folder of the test's own.
  char runtime[] = "/tmp/quelmora-wayland-contract-XXXXXX";
  if (::mkdtemp(runtime) == nullptr) return 1;
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  int status = 1;
  {
    quelmora::wayland::testing::Sway sway(
        {{.width = 800, .height = 600}},
        "for_window [app_id=\"quelmora\"] floating enable, move absolute position 0 0\n");
    if (!sway.started()) {
      std::fprintf(stderr, "sway did not start\n");
    } else {
      quelmora::contract::compositor = &sway;
      ::testing::InitGoogleTest(&argc, argv);
      status = RUN_ALL_TESTS();
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return status;
}
