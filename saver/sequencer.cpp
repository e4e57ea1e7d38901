#include "saver/quelmora.h"

namespace quelmora {
namespace {

void step_outwards(ProgramState& s) {
  s.gx1 = static_cast<std::int16_t>(s.gx1 + 1);
  s.gx2 = static_cast<std::int16_t>(s.gx2 - 1);
  s.gy1 = static_cast<std::int16_t>(s.gy1 + 1);
  s.gy2 = static_cast<std::int16_t>(s.gy2 - 1);
}

void step_inwards(ProgramState& s) {
  s.gx1 = static_cast<std::int16_t>(s.gx1 - 1);
  s.gx2 = static_cast<std::int16_t>(s.gx2 + 1);
  s.gy1 = static_cast<std::int16_t>(s.gy1 - 1);
  s.gy2 = static_cast<std::int16_t>(s.gy2 + 1);
}

}  // namespace

// Stage numbers are not procedure numbers: stages 8 to 11 run saverT7 to
// saverT10, and the sweep stages step the grid before their procedure.
void Quelmora::Timer1_Timer() {
  switch (s_.stage) {
    case 0:
      saverT0();
      break;
    case 1:
      saverT1();
      break;
    case 2:
      saverT2();
      break;
    case 3:
      saverT3();
      break;
    case 4:
      saverT4();
      break;
    case 5:
      saverT5();
      break;
    case 6:
      step_outwards(s_);
      saverT6();
      break;
    case 7:
      step_inwards(s_);
      saverT6();
      break;
    case 8:
      saverT7();
      break;
    case 9:
      saverT8();
      break;
    case 10:
      saverT9();
      break;
    case 11:
      saverT10();
      break;
    case 12:
      step_outwards(s_);
      saverT11();
      break;
    case 13:
      step_inwards(s_);
      saverT11();
      break;
    case 14:
      saverT12();
      break;
    case 100:
      saverT100();
      break;
    default:
      break;  // not a stage: the tick does nothing, not even the exit check
  }
}

}  // namespace quelmora
