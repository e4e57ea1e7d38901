#include "platform/model/integer_rule.h"
#include "saver/quelmora.h"

namespace quelmora {

// Centres a w x h box on the screen.
void Quelmora::centre_pos(double w, double h) {
  s_.pos_x = ToInteger<std::int32_t>(runtime_.ScreenWidth() / 2 - w / 2);
  s_.pos_y = ToInteger<std::int32_t>(runtime_.ScreenHeight() / 2 - h / 2);
}

// Centres a satellite on grid point (gx, gy) of the sixteenths grid, always
// with slot 1's size, whichever slot is placed.
void Quelmora::grid_pos(double gx, double gy) {
  s_.pos_x = ToInteger<std::int32_t>(runtime_.ScreenWidth() / 16 * gx - slot(1).Width() / 2);
  s_.pos_y = ToInteger<std::int32_t>(runtime_.ScreenHeight() / 16 * gy - slot(1).Height() / 2);
}

void Quelmora::move_slot(int i) {
  slot(i).SetTop(s_.pos_y);
  slot(i).SetLeft(s_.pos_x);
}

}  // namespace quelmora
