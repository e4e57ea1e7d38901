#include "platform/sim/sim_desktop.h"

#include <algorithm>

#include "platform/form.h"
#include "platform/sim/sim_runtime.h"

namespace quelmora {

SimDesktop::SimDesktop(Screen screen)
    : screen_(screen), cursor_{screen.width_px / 2, screen.height_px / 2} {}

void SimDesktop::AddForeignWindow(const std::string& title) {
  windows_.push_back({NewWindowHandle(), title});
}

void SimDesktop::At(std::int64_t at_ms, SimInput input) {
  Pending pending{std::max(at_ms, now_ms_), next_order_++, std::move(input)};
  const auto later = std::upper_bound(
      pending_.begin(), pending_.end(), pending, [](const Pending& a, const Pending& b) {
        return a.at_ms != b.at_ms ? a.at_ms < b.at_ms : a.order < b.order;
      });
  pending_.insert(later, std::move(pending));
}

void SimDesktop::Apply(const SimInput& input) {
  switch (input.kind) {
    case SimInput::Kind::kCursor:
      cursor_ = {input.x, input.y};
      return;
    case SimInput::Kind::kCaret:
      caret_ = {input.x, input.y};
      return;
    default:
      break;
  }
  Form* form = active_;
  SimRuntime* owner = active_owner_;
  if (form == nullptr || !form->loaded()) return;
  switch (input.kind) {
    case SimInput::Kind::kClick:
      owner->DeliverClick(*form);
      break;
    case SimInput::Kind::kImageClick: {
      Image& image = form->image(input.image, input.x);
      if (image.Visible()) {
        owner->DeliverImageClick(image);
      } else {
        owner->DeliverClick(*form);  // the click lands on the form behind
      }
      break;
    }
    case SimInput::Kind::kKey:
      owner->DeliverKeyDown(*form, static_cast<std::int16_t>(input.key_code), 0);
      break;
    default:
      break;
  }
}

bool SimDesktop::Step(std::int64_t until_ms) {
  SimRuntime* due_runtime = nullptr;
  std::int64_t due_ms = 0;
  for (SimRuntime* runtime : runtimes_) {
    const auto next = runtime->NextDue();
    if (next && (due_runtime == nullptr || *next < due_ms)) {
      due_runtime = runtime;
      due_ms = *next;
    }
  }
  const bool input_first =
      !pending_.empty() && (due_runtime == nullptr || pending_.front().at_ms <= due_ms);
  const std::int64_t at = input_first ? pending_.front().at_ms : due_ms;
  if ((!input_first && due_runtime == nullptr) || at > until_ms) return false;
  now_ms_ = at;
  if (input_first) {
    const SimInput input = std::move(pending_.front().input);
    pending_.erase(pending_.begin());
    Apply(input);
  } else {
    due_runtime->FireDue();
  }
  return true;
}

void SimDesktop::RunUntil(std::int64_t until_ms) {
  while (Step(until_ms)) {
  }
  now_ms_ = std::max(now_ms_, until_ms);
}

bool SimDesktop::AllEnded() const {
  return std::all_of(runtimes_.begin(), runtimes_.end(),
                     [](const SimRuntime* runtime) { return runtime->ended(); });
}

void SimDesktop::RunUntilEnded(std::int64_t limit_ms) {
  while (!(AllEnded() && pending_.empty()) && Step(limit_ms)) {
  }
}

void SimDesktop::Attach(SimRuntime& runtime) { runtimes_.push_back(&runtime); }

void SimDesktop::Detach(SimRuntime& runtime) { std::erase(runtimes_, &runtime); }

void SimDesktop::AddWindow(HWND hwnd, std::string_view title) {
  windows_.push_back({hwnd, std::string(title)});
}

void SimDesktop::RemoveWindow(HWND hwnd) {
  std::erase_if(windows_, [hwnd](const Window& window) { return window.hwnd == hwnd; });
}

HWND SimDesktop::FindWindow(std::string_view title) const {
  for (const Window& window : windows_) {
    if (window.title == title) return window.hwnd;
  }
  return 0;
}

void SimDesktop::Activate(Form* form, SimRuntime* owner) {
  active_ = form;
  active_owner_ = owner;
}

void SimDesktop::Deactivate(const Form* form) {
  if (active_ != form) return;
  active_ = nullptr;
  active_owner_ = nullptr;
}

}  // namespace quelmora
