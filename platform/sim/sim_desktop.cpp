/*
 * Runs a virtual clock and hands injected input and timer ticks to the programs attached to one
 * desktop. Inputs wait in a queue sorted by time; each step moves the clock to the earliest input
 * or timer and delivers it through the program that owns it. A message box runs the same steps
 * from inside a handler, bounded by the limit the outer run stored, and throws to end that run
 * when nothing is left. Programs and the active form are held as plain pointers, so they must be
 * detached or deactivated before they are destroyed.
 */
#include "platform/sim/sim_desktop.h"

#include <algorithm>

#include "platform/delivery.h"
#include "platform/model/form.h"
#include "platform/sim/sim_backend.h"

namespace quelmora {

// The pointer starts mid-screen, at (512, 384) on the default screen, while the caret starts at
// (0, 0).
SimDesktop::SimDesktop(Screen screen)
    : screen_(screen),
      monitors_{.rects = {{0, 0, screen.width_px, screen.height_px}}},
      cursor_{screen.width_px / 2, screen.height_px / 2} {}

void SimDesktop::SetMonitors(Monitors monitors) {
  monitors_ = std::move(monitors);
  for (SimBackend* runtime : runtimes_) {
    if (!runtime->delivery().ended()) runtime->delivery().DeliverMonitorsChanged();
  }
}

void SimDesktop::AddForeignWindow(const std::string& title) {
  windows_.push_back({NewWindowHandle(), title});
}

void SimDesktop::At(std::int64_t at_ms, SimInput input) {
  // A time already past becomes the present: with the clock at 80, an input for 50 is queued for
  // 80.
  Pending pending{std::max(at_ms, now_ms_), next_order_++, std::move(input)};
  // The new input has the highest order so far, so it lands behind those already queued for the
  // same time.
  const auto later = std::upper_bound(
      pending_.begin(), pending_.end(), pending, [](const Pending& a, const Pending& b) {
        return a.at_ms != b.at_ms ? a.at_ms < b.at_ms : a.order < b.order;
      });
  pending_.insert(later, std::move(pending));
}

namespace {

// The cast is unchecked: List must be the class that controls of this kind have.
template <typename List>
List* FirstOf(Form& form, ControlKind kind) {
  for (const auto& control : form.controls()) {
    if (control->kind() == kind) return static_cast<List*>(control.get());
  }
  return nullptr;
}

}  // namespace

void SimDesktop::Apply(const SimInput& input) {
  switch (input.kind) {
    case SimInput::Kind::kCursor:
      cursor_ = {input.x, input.y};
      return;
    case SimInput::Kind::kCaret:
      caret_ = {input.x, input.y};
      return;
    case SimInput::Kind::kDismiss:
      // A dismissal with no box open is dropped, not saved for the next box.
      dismissed_ = message_boxes_ > 0;
      return;
    default:
      break;
  }
  // While a message box is open the forms take no input.
  if (message_boxes_ > 0 || active_ == nullptr || !active_->loaded()) return;
  // The form and its owner are set and cleared together, so a non-null form has an owner here.
  ApplyToForm(*active_, *active_owner_, input);
}

void SimDesktop::ApplyToForm(Form& form, SimBackend& owner, const SimInput& input) {
  try {
    ApplyToControls(form, owner, input);
  } catch (const RuntimeError&) {
    // Only the lookup of the input's target raises here: handlers run
    // inside the runtime's own error rules.
    const std::string index =
        input.kind == SimInput::Kind::kImageClick ? "(" + std::to_string(input.x) + ")" : "";
    // The run loops catch only SimulationOver, so this error passes through them.
    throw SimInputError("no control " + input.target + index + " on the form " +
                        std::string(form.name()));
  }
}

// Images and buttons are looked up by name and raise when missing; a missing list, drive or file
// is skipped silently.
void SimDesktop::ApplyToControls(Form& form, SimBackend& owner, const SimInput& input) {
  switch (input.kind) {
    case SimInput::Kind::kClick:
      owner.delivery().DeliverPointerRelease(form, std::nullopt);
      break;
    case SimInput::Kind::kImageClick:
      owner.delivery().DeliverImageClick(form.image(input.target, input.x));
      break;
    case SimInput::Kind::kClickAt:
      owner.delivery().DeliverPointerRelease(form, Point{input.x, input.y});
      break;
    case SimInput::Kind::kKey:
      owner.delivery().DeliverKeyDown(form, static_cast<std::int16_t>(input.key_code), 0);
      break;
    case SimInput::Kind::kButtonClick:
      owner.delivery().DeliverButtonClick(form.button(input.target));
      break;
    case SimInput::Kind::kDrive:
      if (auto* list = FirstOf<DriveList>(form, ControlKind::kDriveList)) {
        for (const Drive& drive : list->Entries()) {
          if (drive.label == input.target || drive.mount == input.target) {
            owner.delivery().DeliverDriveSelect(*list, drive.Text());
            // Only the first match is selected, and the entries are not walked further once
            // handlers have run.
            break;
          }
        }
      }
      break;
    case SimInput::Kind::kFolder:
      if (auto* list = FirstOf<DirList>(form, ControlKind::kDirList)) {
        owner.delivery().DeliverFolderOpen(*list, input.target);
      }
      break;
    case SimInput::Kind::kFile:
      if (auto* list = FirstOf<FileList>(form, ControlKind::kFileList)) {
        const auto& entries = list->Entries();
        const auto at = std::find(entries.begin(), entries.end(), input.target);
        if (at != entries.end()) {
          owner.delivery().DeliverFileClick(*list, static_cast<int>(at - entries.begin()));
        }
      }
      break;
    case SimInput::Kind::kClose:
      owner.delivery().DeliverClose(form);
      break;
    case SimInput::Kind::kDeactivate:
      owner.delivery().DeliverDeactivate(form);
      break;
    default:
      break;
  }
}

// Boxes nest: with two open, one dismissal ends the inner loop, which clears the flag, so the
// outer box stays open until another arrives.
void SimDesktop::RunMessageBox() {
  ++message_boxes_;
  dismissed_ = false;
  while (!dismissed_) {
    if (!Step(until_ms_)) {
      --message_boxes_;
      throw SimulationOver{};
    }
  }
  dismissed_ = false;
  --message_boxes_;
}

bool SimDesktop::Step(std::int64_t until_ms) {
  SimBackend* due_runtime = nullptr;
  std::int64_t due_ms = 0;
  for (SimBackend* runtime : runtimes_) {
    const auto next = runtime->NextDue();
    // The strict comparison gives a tie to the program attached first; the other gets its turn in
    // a later step.
    if (next && (due_runtime == nullptr || *next < due_ms)) {
      due_runtime = runtime;
      due_ms = *next;
    }
  }
  // An input and a timer both due at 100 run input first.
  const bool input_first =
      !pending_.empty() && (due_runtime == nullptr || pending_.front().at_ms <= due_ms);
  const std::int64_t at = input_first ? pending_.front().at_ms : due_ms;
  if ((!input_first && due_runtime == nullptr) || at > until_ms) return false;
  now_ms_ = at;
  if (input_first) {
    // Taken out of the queue before it is applied, since a handler may open a message box that
    // steps through this same queue.
    const SimInput input = std::move(pending_.front().input);
    pending_.erase(pending_.begin());
    Apply(input);
  } else {
    due_runtime->FireDue();
  }
  return true;
}

void SimDesktop::RunUntil(std::int64_t until_ms) {
  // Stored for RunMessageBox, which is called from handlers and has no limit of its own.
  until_ms_ = until_ms;
  try {
    while (Step(until_ms)) {
    }
  } catch (const SimulationOver&) {
  }
  // The clock reaches the limit even if nothing was due, but is not pulled back if a stall carried
  // it beyond.
  now_ms_ = std::max(now_ms_, until_ms);
}

bool SimDesktop::AllEnded() const {
  return std::all_of(runtimes_.begin(), runtimes_.end(),
                     [](const SimBackend* runtime) { return runtime->delivery().ended(); });
}

void SimDesktop::RunUntilEnded(std::int64_t limit_ms) {
  until_ms_ = limit_ms;
  try {
    // Pending input keeps the run going after every program has ended; unlike RunUntil, the clock
    // stays at the last step.
    while (!(AllEnded() && pending_.empty()) && Step(limit_ms)) {
    }
  } catch (const SimulationOver&) {
  }
}

void SimDesktop::Attach(SimBackend& runtime) { runtimes_.push_back(&runtime); }

void SimDesktop::Detach(SimBackend& runtime) { std::erase(runtimes_, &runtime); }

void SimDesktop::AddWindow(WindowHandle hwnd, std::string_view title) {
  windows_.push_back({hwnd, std::string(title)});
}

void SimDesktop::RemoveWindow(WindowHandle hwnd) {
  std::erase_if(windows_, [hwnd](const Window& window) { return window.hwnd == hwnd; });
}

WindowHandle SimDesktop::FindWindow(std::string_view title) const {
  // Among equal titles the window added first wins.
  for (const Window& window : windows_) {
    if (window.title == title) return window.hwnd;
  }
  return 0;
}

void SimDesktop::Activate(Form* form, SimBackend* owner) {
  active_ = form;
  active_owner_ = owner;
}

void SimDesktop::Deactivate(const Form* form) {
  // Hiding or unloading a form in the background must not take input from the active one.
  if (active_ != form) return;
  active_ = nullptr;
  active_owner_ = nullptr;
}

}  // namespace quelmora
