#include "saver/quelmora.h"

namespace quelmora {

void Quelmora::exit_check() {
  if (s_.saver_mode == kTrue) {
    const std::int16_t force = 0;
    do_timer(force);
  }
}

// Ends the saver when the caret or the cursor moved since the last check, or
// when `force` is exactly 1. The snapshot is renewed after a hit as well.
void Quelmora::do_timer(const std::int16_t& force) {
  User32& user32 = runtime_.user32();
  user32.GetCaretPos(s_.caret_pt);
  user32.GetCursorPos(s_.cursor_pt);
  const bool unchanged = (s_.caret_x == s_.caret_pt.x) & (s_.caret_y == s_.caret_pt.y) &
                         (s_.mouse_x == s_.cursor_pt.x) & (s_.mouse_y == s_.cursor_pt.y);
  if (!unchanged || force == 1) {
    Me().SetMousePointer(0);
    Me().Unload();
  }
  s_.caret_x = s_.caret_pt.x;
  s_.caret_y = s_.caret_pt.y;
  s_.mouse_x = s_.cursor_pt.x;
  s_.mouse_y = s_.cursor_pt.y;
}

void Quelmora::Form_Click() {
  if (s_.saver_mode == kTrue) {
    const std::int16_t force = 1;
    do_timer(force);
  }
}

void Quelmora::Image1_Click(std::int16_t /*index*/) { Form_Click(); }

void Quelmora::ControlEvent(Control& control, std::string_view event) {
  if (control.kind() == ControlKind::kImage && event == "Click") {
    Image1_Click(static_cast<std::int16_t>(control.index()));
  }
}

void Quelmora::Form_Deactivate() { Form_Click(); }

void Quelmora::Form_KeyDown(std::int16_t /*key_code*/, std::int16_t /*shift*/) {
  if (s_.saver_mode == kTrue) {
    const std::int16_t force = 1;
    do_timer(force);
  }
}

}  // namespace quelmora
