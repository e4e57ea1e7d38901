/*
 * Runs one program on the simulated desktop by turning changes to its forms and timers into window
 * entries and due times. A View registers its form's window and timers, and takes them out on
 * unload or destruction. The desktop reads NextDue, moves its clock there and calls FireDue, which
 * delivers one tick. The schedule holds plain Timer pointers, so a form's entries must go before
 * its controls do.
 */
#include "platform/sim/sim_backend.h"

#include <algorithm>
#include <stdexcept>

#include "platform/delivery.h"

namespace quelmora {

// Keeps a form's window on the desktop and its timers on the schedule.
class SimBackend::View final : public FormView {
 public:
  View(SimBackend& backend, Form& form) : backend_(backend), form_(form) {
    backend_.desktop_.AddWindow(form.hWnd(), form.design().caption);
    for (const auto& control : form.controls()) {
      if (control->kind() == ControlKind::kTimer) {
        backend_.Schedule(static_cast<Timer&>(*control));
      }
    }
  }

  // A runtime torn down with the form still loaded: nothing on the shared
  // desktop may point at it any more.
  ~View() override { Remove(); }

  void FormChanged(FormChange change) override {
    switch (change) {
      case FormChange::kShown:
        backend_.desktop_.Activate(&form_, &backend_);
        break;
      case FormChange::kHidden:
        backend_.desktop_.Deactivate(&form_);
        break;
      case FormChange::kUnloaded:
        Remove();
        break;
      case FormChange::kMousePointer:
      case FormChange::kShownTopmost:
      case FormChange::kMoved:
        break;
    }
  }

  void ControlChanged(Control& control, ControlChange change) override {
    if (change == ControlChange::kInterval) {
      backend_.Schedule(static_cast<Timer&>(control));
    }
  }

 private:
  // Can run twice, at unload and again from the destructor; each step does nothing once its entry
  // is gone. The form must still be alive both times, since its handle is read here.
  void Remove() {
    backend_.desktop_.Deactivate(&form_);
    backend_.desktop_.RemoveWindow(form_.hWnd());
    backend_.Unschedule(form_);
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

void SimBackend::Schedule(Timer& timer) {
  const auto existing = std::find_if(scheduled_.begin(), scheduled_.end(),
                                     [&](const Scheduled& s) { return s.timer == &timer; });
  // An interval of 0 or less stops the timer by dropping its entry.
  if (timer.Interval() <= 0) {
    if (existing != scheduled_.end()) scheduled_.erase(existing);
    return;
  }
  // A restart counts from now: an interval of 100 set at 250 is due at 350, behind entries already
  // listed for 350 because its order number is higher.
  const Scheduled next{&timer, NowMs() + timer.Interval(), next_order_++};
  if (existing != scheduled_.end()) {
    *existing = next;
  } else {
    scheduled_.push_back(next);
  }
}

void SimBackend::Unschedule(const Form& form) {
  std::erase_if(scheduled_, [&](const Scheduled& s) { return &s.timer->form() == &form; });
}

std::optional<std::int64_t> SimBackend::NextDue() const {
  if (scheduled_.empty()) return std::nullopt;
  std::int64_t earliest = scheduled_.front().due_ms;
  for (const Scheduled& s : scheduled_) earliest = std::min(earliest, s.due_ms);
  return earliest;
}

void SimBackend::FireDue() {
  // Equal due times go to the lower order number, so two timers due at 200 fire one per call, in
  // the order they were scheduled.
  const auto first = std::min_element(
      scheduled_.begin(), scheduled_.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.due_ms != b.due_ms ? a.due_ms < b.due_ms : a.order < b.order;
      });
  if (first == scheduled_.end()) return;
  Timer& timer = *first->timer;
  // The next wait runs from the start of this tick unless the handler sets
  // Interval, which restarts it from then.
  first->due_ms = NowMs() + timer.Interval();
  // Both fields are set before delivery, because the handler may start or stop timers or unload
  // the form, and that can move or erase the entry `first` points to.
  first->order = next_order_++;
  delivery().DeliverTick(timer);
}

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
