// The runtime contract suite on the X11 runtime, on a headless X server of
// its own: one 800 x 600 screen at 120 dpi (12 twips a pixel, as a desktop
// at 125 % has). Input is sent to the form's window as the server sends it.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/delivery.h"
#include "platform/x11/x11_backend.h"
#include "platform/xdisplay/tests/x11_input.h"
#include "platform/xdisplay/tests/xvfb.h"
#include "tests/contract/contract_backend.h"
#include "tests/contract/posix_run_until.h"

namespace quelmora::contract {
namespace {

x11::testing::Xvfb* server = nullptr;

x11::X11Backend& BackendOf(Runtime& runtime) {
  return static_cast<x11::X11Backend&>(runtime.delivery().backend());
}

class X11ContractBackend final : public ContractBackend {
 public:
  X11ContractBackend() : input_(server->display()) {}
  std::unique_ptr<Runtime> NewRuntime(const std::string& folder) override {
    std::string error;
    auto backend =
        x11::X11Backend::Connect({.display = server->display(), .settings_folder = folder}, error);
    EXPECT_NE(backend, nullptr) << error;
    return std::make_unique<Runtime>(std::move(backend));
  }
  double ScreenTwipsPerPixel() const override { return 12; }
  Point ScreenPixels() const override { return {800, 600}; }
  bool RunUntil(Runtime& runtime, const std::function<bool()>& done) override {
    x11::X11Backend& backend = BackendOf(runtime);
    return RunConnectionUntil(backend, xcb_get_file_descriptor(backend.connection()), done);
  }
  bool Has(Feature) const override { return false; }  // the saver's backend: no widgets
  void ClickWith(Runtime& runtime, Form& form, Point pixel, Button button) override {
    Settle(runtime);
    // X numbers the middle button 2 and the right one 3.
    const int detail = button == Button::kLeft ? 1 : button == Button::kMiddle ? 2 : 3;
    input_.Click(x11::X11Backend::WindowOf(form), pixel.x, pixel.y, detail);
    Settle(runtime);
  }
  void MovePointer(Runtime& runtime, Point at) override {
    Settle(runtime);
    xcb_connection_t* connection = input_.connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, static_cast<std::int16_t>(at.x),
                     static_cast<std::int16_t>(at.y));
    Settle(runtime);
  }
  void PressKey(Runtime& runtime, Form& form, int key_code) override {
    Settle(runtime);
    input_.PressKey(x11::X11Backend::WindowOf(form),
                    key_code == 27 ? 0xFF1B : static_cast<unsigned>(key_code - 'A' + 'a'));
    Settle(runtime);
  }
  void Close(Runtime& runtime, Form& form) override {
    Settle(runtime);
    input_.Close(x11::X11Backend::WindowOf(form));
    Settle(runtime);
  }

 private:
  // What the runtime and the test asked of the server has been done, and
  // the events it sent the runtime are handled: a round trip on each
  // connection (events come before the reply that follows them).
  void Settle(Runtime& runtime) {
    x11::X11Backend& backend = BackendOf(runtime);
    backend.ProcessPendingEvents();
    for (xcb_connection_t* connection : {input_.connection(), backend.connection()}) {
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    backend.ProcessPendingEvents();
  }
  x11::testing::Input input_;
};

}  // namespace

std::unique_ptr<ContractBackend> MakeContractBackend() {
  return std::make_unique<X11ContractBackend>();
}

}  // namespace quelmora::contract

int main(int argc, char** argv) {
  quelmora::x11::testing::Xvfb xvfb(800, 600, 120);
  if (!xvfb.started()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  quelmora::contract::server = &xvfb;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
