/*
 * Places the eight satellites, one per tick: each procedure passes its slot, grid point and next
 * stage to place_satellite, and that stage selects the next tick's procedure.
 */
#include "platform/model/integer_rule.h"
#include "saver/quelmora.h"

namespace quelmora {

void Quelmora::place_satellite(int slot_index, std::int16_t column, std::int16_t row,
                               std::int16_t next_stage) {
  // The satellite must be moved before the redraw, because disp_pictuer overwrites the shared
  // pos_x and pos_y with the centre's position.
  grid_pos(column, row);
  move_slot(slot_index);
  s_.stage = next_stage;
  slot(slot_index).SetVisible(true);
  // Eight placements leave about 17% of the starting size (0.8 to the eighth power).
  s_.pic_w = ToInteger<std::int32_t>(s_.pic_w * 0.8);
  s_.pic_h = ToInteger<std::int32_t>(s_.pic_h * 0.8);
  disp_pictuer();
}

// The one-second interval set here also paces the other seven placements, until saverT6 sets 100
// ms.
void Quelmora::saverT2() {
  place_satellite(1, s_.gx1, s_.gy2, 8);
  timer1_->SetInterval(1000);  // no effect if the exit check just closed the form
  exit_check();
}

void Quelmora::saverT7() {
  place_satellite(6, 8, s_.gy2, 3);
  exit_check();
}

void Quelmora::saverT3() {
  place_satellite(2, s_.gx2, s_.gy2, 9);
  exit_check();
}

void Quelmora::saverT8() {
  place_satellite(7, s_.gx2, 8, 4);
  exit_check();
}

void Quelmora::saverT4() {
  place_satellite(3, s_.gx2, s_.gy1, 10);
  exit_check();
}

void Quelmora::saverT9() {
  place_satellite(8, 8, s_.gy1, 5);
  exit_check();
}

void Quelmora::saverT5() {
  place_satellite(4, s_.gx1, s_.gy1, 11);
  exit_check();
}

void Quelmora::saverT10() {
  place_satellite(9, s_.gx1, 8, 6);
  exit_check();
}

}  // namespace quelmora
