/*
 * Keeps one program's timers on the desktop's virtual clock and ties its forms to the desktop's
 * windows. A View made for each form registers the window, schedules the form's timers and passes
 * later changes on to the desktop or the schedule. NextDue tells when the earliest timer falls
 * due, and FireDue then delivers one tick. FireDue doesn't compare that time with the clock, so
 * the clock has to reach it first. Attach and Detach bracket the runtime's life on the desktop.
 */
#include "platform/sim/sim_runtime.h"

#include <algorithm>
#include <stdexcept>

namespace quelmora {

// Keeps a form's window on the desktop and its timers on the schedule.
class SimRuntime::View final : public FormView {
 public:
  View(SimRuntime& runtime, Form& form) : runtime_(runtime), form_(form) {
    runtime_.desktop_.AddWindow(form.hWnd(), form.design().caption);
    for (const auto& control : form.controls()) {
      if (control->kind() == ControlKind::kTimer) {
        runtime_.Schedule(static_cast<Timer&>(*control));
      }
    }
  }

  void FormChanged(FormChange change) override {
    switch (change) {
      case FormChange::kShown:
        runtime_.desktop_.Activate(&form_, &runtime_);
        break;
      // Hiding only takes the input focus away: the window can still be found by title and the
      // form's timers keep running.
      case FormChange::kHidden:
        runtime_.desktop_.Deactivate(&form_);
        break;
      // The schedule holds plain Timer pointers, so a form's entries must leave it here, before
      // FireDue could follow one to a form that is gone.
      case FormChange::kUnloaded:
        runtime_.desktop_.Deactivate(&form_);
        runtime_.desktop_.RemoveWindow(form_.hWnd());
        runtime_.Unschedule(form_);
        break;
      case FormChange::kMousePointer:
      case FormChange::kTopmost:
      case FormChange::kMoved:
        break;
    }
  }

  void ControlChanged(Control& control, ControlChange change) override {
    if (change == ControlChange::kInterval) {
      runtime_.Schedule(static_cast<Timer&>(control));
    }
  }

 private:
  SimRuntime& runtime_;
  Form& form_;
};

// The seed is read from options_, not from the moved-from parameter; this works because options_
// is declared before random_.
SimRuntime::SimRuntime(SimDesktop& desktop, Options options)
    : desktop_(desktop), options_(std::move(options)), random_(options_.seed) {
  if (!options_.pictures || !options_.files) {
    throw std::invalid_argument("SimRuntime needs a picture reader and a file system");
  }
  if (!options_.settings) options_.settings = std::make_shared<MemorySettingsStore>();
  // Attached last: a constructor that throws runs no destructor, so an earlier Attach would leave
  // the desktop with a dangling pointer.
  desktop_.Attach(*this);
}

SimRuntime::~SimRuntime() { desktop_.Detach(*this); }

// Keeps at most one entry per timer and restarts its wait from now: Interval 500 set at time 1200
// gives 1700, whatever was due before. An interval of zero or less takes the timer off.
void SimRuntime::Schedule(Timer& timer) {
  const auto existing = std::find_if(scheduled_.begin(), scheduled_.end(),
                                     [&](const Scheduled& s) { return s.timer == &timer; });
  if (timer.Interval() <= 0) {
    if (existing != scheduled_.end()) scheduled_.erase(existing);
    return;
  }
  const Scheduled next{&timer, NowMs() + timer.Interval(), next_order_++};
  if (existing != scheduled_.end()) {
    *existing = next;
  } else {
    scheduled_.push_back(next);
  }
}

void SimRuntime::Unschedule(const Form& form) {
  std::erase_if(scheduled_, [&](const Scheduled& s) { return &s.timer->form() == &form; });
}

std::optional<std::int64_t> SimRuntime::NextDue() const {
  if (scheduled_.empty()) return std::nullopt;
  std::int64_t earliest = scheduled_.front().due_ms;
  for (const Scheduled& s : scheduled_) earliest = std::min(earliest, s.due_ms);
  return earliest;
}

void SimRuntime::FireDue() {
  const auto first = std::min_element(
      scheduled_.begin(), scheduled_.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.due_ms != b.due_ms ? a.due_ms < b.due_ms : a.order < b.order;
      });
  if (first == scheduled_.end()) return;
  Timer& timer = *first->timer;
  // The next wait runs from the start of this tick unless the handler sets
  // Interval, which restarts it from then.
  first->due_ms = NowMs() + timer.Interval();
  // A new order number puts this timer behind those already waiting for the same time, so timers
  // with equal intervals take turns.
  first->order = next_order_++;
  // Delivered last, since the handler may add or erase entries and so invalidate `first`.
  DeliverTick(timer);
}

float SimRuntime::NextRandom() {
  // 24 random bits give every float in [0, 1) with a step of 2^-24.
  return static_cast<float>(random_() >> 8) * (1.0f / 16777216.0f);
}

// A list that is given but empty means no drives; only an absent one falls back to the file
// system.
std::vector<Drive> SimRuntime::AvailableDrives() {
  return options_.drives ? *options_.drives : options_.files->Drives();
}

std::string SimRuntime::StartFolder() {
  return options_.start_folder.empty() ? options_.files->CurrentFolder() : options_.start_folder;
}

std::unique_ptr<FormView> SimRuntime::CreateView(Form& form) {
  return std::make_unique<View>(*this, form);
}

}  // namespace quelmora
