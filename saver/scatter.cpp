#include "saver/quelmora.h"

namespace quelmora {

// All ten slots jump to random places: 20 draws per tick, Top then Left of
// each slot. The products go to the slots unrounded, as single precision.
void Quelmora::saverT12() {
  for (int i = 0; i < 10; ++i) {
    const float top = runtime_.Rnd();
    slot(i).SetTop(static_cast<float>(static_cast<double>(top) * runtime_.ScreenHeight()));
    const float left = runtime_.Rnd();
    slot(i).SetLeft(static_cast<float>(static_cast<double>(left) * runtime_.ScreenWidth()));
  }
  s_.rounds = static_cast<std::int16_t>(s_.rounds + 1);
  if (s_.rounds == 20) s_.stage = 100;
  timer1_->SetInterval(1000);
  exit_check();
}

// End of the cycle: every slot but the centre one is hidden.
void Quelmora::saverT100() {
  s_.stage = 0;
  for (int i = 1; i <= 9; ++i) slot(i).SetVisible(false);
  timer1_->SetInterval(100);
  exit_check();
}

}  // namespace quelmora
