#include "platform/sim/sim_backend.h"

#include <stdexcept>

#include "platform/delivery.h"

namespace quelmora {

// Keeps a form's window on the desktop, titled by its caption.
class SimBackend::View final : public FormView {
 public:
  View(SimBackend& backend, Form& form) : backend_(backend), form_(form) {
    backend_.desktop_.AddWindow(form.hWnd(), form.design().caption);
  }

  // A runtime torn down with the form still loaded: nothing on the shared
  // desktop may point at it any more.
  ~View() override { Remove(); }

  void Shown() override { backend_.desktop_.Activate(&form_, &backend_); }
  void Hidden() override { backend_.desktop_.Deactivate(&form_); }
  void Unloaded() override { Remove(); }
  void PointerChanged() override {}
  void ShownTopmost() override {}
  void Moved() override {}
  void Placed() override {}

  void ControlChanged(Control&, ControlChange) override {}

 private:
  void Remove() {
    backend_.desktop_.Deactivate(&form_);
    backend_.desktop_.RemoveWindow(form_.hWnd());
  }

  SimBackend& backend_;
  Form& form_;
};

SimBackend::SimBackend(SimDesktop& desktop, Options options)
    : desktop_(desktop), options_(std::move(options)) {
  // Checked before Attach: a constructor that throws runs no destructor, so the desktop would keep
  // a pointer to an object that no longer exists.
  if (!options_.pictures || !options_.files) {
    throw std::invalid_argument("SimBackend needs a picture reader and a file system");
  }
  if (!options_.settings) options_.settings = std::make_shared<MemorySettingsStore>();
  desktop_.Attach(*this);
}

SimBackend::~SimBackend() { desktop_.Detach(*this); }

std::optional<std::int64_t> SimBackend::NextDue() const {
  if (quit_) return std::nullopt;
  const std::int64_t wait_ns = timers_.NextTimeoutNs(NowNs());
  if (wait_ns < 0) return std::nullopt;
  // Every due time is a whole millisecond: the clock and the intervals are.
  return NowMs() + wait_ns / 1'000'000;
}

void SimBackend::FireDue() { timers_.FireDue(NowNs(), delivery(), quit_); }

std::vector<Drive> SimBackend::AvailableDrives() {
  // A list that is set but empty still counts and gives no drives.
  return options_.drives ? *options_.drives : options_.files->Drives();
}

std::string SimBackend::StartFolder() {
  return options_.start_folder.empty() ? options_.files->CurrentFolder() : options_.start_folder;
}

std::unique_ptr<FormView> SimBackend::CreateView(Form& form) {
  return std::make_unique<View>(*this, form);
}

}  // namespace quelmora
