// The contract suite on the simulated runtime, with the machine's services,
// on a 120-dpi screen.
#include "platform/services/host_services.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_desktop.h"
#include "tests/contract/contract_backend.h"

namespace quelmora::contract {
namespace {

// Lets the contract suite drive a simulated desktop through the interface it uses for every
// backend. Each runtime from NewRuntime is built on the one desktop_ member, input reaches that
// desktop as SimInput values, and RunUntil moves its clock on between checks of the awaited
// condition. At 1440 twips an inch, 120 dpi gives 12 twips a pixel, so the 1280 pixels of width
// are 15360 twips.
constexpr SimScreen kScreen{.width_px = 1280, .height_px = 800, .twips_per_pixel = 12};
constexpr std::int64_t kLimitMs = 60'000;

class SimContractBackend final : public ContractBackend {
 public:
  // The settings file lies in the caller's folder, so runtimes given different folders keep
  // separate settings though they share the desktop.
  std::unique_ptr<Runtime> NewRuntime(const std::string& folder) override {
    return std::make_unique<Runtime>(std::make_unique<SimBackend>(
        desktop_, SimBackend::Options{.pictures = host::PictureReaderOfHost(),
                                      .files = host::FileSystemOfHost(),
                                      .settings = host::SettingsFile(folder + "/Velmarin.conf")}));
  }
  double ScreenTwipsPerPixel() const override { return kScreen.twips_per_pixel; }
  Point ScreenPixels() const override { return {kScreen.width_px, kScreen.height_px}; }
  bool RunUntil(Runtime&, const std::function<bool()>& done) override {
    // Counted on the desktop's clock from this call: entered at 500, the wait gives up at 60500.
    const std::int64_t limit = desktop_.NowMs() + kLimitMs;
    while (!done()) {
      if (desktop_.NowMs() >= limit) return false;
      // A single millisecond a step, so the condition is asked again after each. It is asked
      // before the limit is tested, so one met by the last step still counts.
      desktop_.RunUntil(desktop_.NowMs() + 1);
    }
    return true;
  }
  void Stall(Runtime&, int ms) override { desktop_.Stall(ms); }
  bool Has(Feature) const override { return false; }  // no widgets
  // The simulated user's click has no button: the runtime takes every
  // button's alike.
  void ClickWith(Runtime&, Form&, Point pixel, Button) override {
    desktop_.Apply({.kind = SimInput::Kind::kClickAt, .x = pixel.x, .y = pixel.y});
  }
  void MovePointer(Runtime&, Point at) override {
    desktop_.Apply({.kind = SimInput::Kind::kCursor, .x = at.x, .y = at.y});
  }
  void StrayInput(Runtime&) override {
    desktop_.Apply({.kind = SimInput::Kind::kClick});
    desktop_.Apply({.kind = SimInput::Kind::kKey, .key_code = 27});
  }
  void PressKey(Runtime&, Form&, int key_code) override {
    desktop_.Apply({.kind = SimInput::Kind::kKey, .key_code = key_code});
  }
  void Close(Runtime&, Form&) override { desktop_.Apply({.kind = SimInput::Kind::kClose}); }

 private:
  SimDesktop desktop_{kScreen};
};

}  // namespace

std::unique_ptr<ContractBackend> MakeContractBackend() {
  return std::make_unique<SimContractBackend>();
}

}  // namespace quelmora::contract
