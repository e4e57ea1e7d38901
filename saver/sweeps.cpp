#include "saver/quelmora.h"

namespace quelmora {
namespace {

void reset_grid(ProgramState& s) {
  s.gx1 = 9;
  s.gx2 = 7;
  s.gy1 = 9;
  s.gy2 = 7;
}

}  // namespace

// The square: slots 1 to 4 on the corners, the built-in picture in the centre
// (centred with slot 1's size, not its own).
void Quelmora::saverT6() {
  slot(0).SetVisible(false);
  centre_pos(slot(1).Width(), slot(1).Height());
  move_slot(5);
  slot(5).SetVisible(true);
  grid_pos(s_.gx1, s_.gy2);
  move_slot(1);
  grid_pos(s_.gx2, s_.gy2);
  move_slot(2);
  grid_pos(s_.gx2, s_.gy1);
  move_slot(3);
  grid_pos(s_.gx1, s_.gy1);
  move_slot(4);
  if (s_.stage == 6 && s_.gx1 == 15) s_.stage = 7;
  if (s_.stage == 7 && s_.gx1 == 9) {
    s_.stage = 12;
    reset_grid(s_);
  }
  timer1_->SetInterval(100);
  exit_check();
}

// The cross: slots 6 to 9 on the arms. The second pass ends the sweeps.
void Quelmora::saverT11() {
  grid_pos(8, s_.gy2);
  move_slot(6);
  grid_pos(s_.gx2, 8);
  move_slot(7);
  grid_pos(8, s_.gy1);
  move_slot(8);
  grid_pos(s_.gx1, 8);
  move_slot(9);
  if (s_.stage == 12 && s_.gx1 == 15) s_.stage = 13;
  if (s_.stage == 13 && s_.gx1 == 9) {
    s_.rounds = static_cast<std::int16_t>(s_.rounds + 1);
    if (s_.rounds == 2) {
      s_.stage = 14;
      s_.rounds = 0;
      slot(0).SetVisible(true);
    } else {
      s_.stage = 6;
      reset_grid(s_);
    }
  }
  exit_check();
}

}  // namespace quelmora
