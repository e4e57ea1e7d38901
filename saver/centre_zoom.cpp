#include "platform/model/integer_rule.h"
#include "saver/quelmora.h"

namespace quelmora {

void Quelmora::saverT0() {
  s_.pic_w = ToInteger<std::int32_t>(s_.pic_w * 0.9);
  s_.pic_h = ToInteger<std::int32_t>(s_.pic_h * 0.9);
  if (s_.pic_w < 100) s_.stage = 1;
  disp_pictuer();
  exit_check();
}

void Quelmora::saverT1() {
  s_.pic_w = ToInteger<std::int32_t>(s_.pic_w * 1.1);
  s_.pic_h = ToInteger<std::int32_t>(s_.pic_h * 1.1);
  if (0.2 * runtime_.ScreenWidth() < s_.pic_w) {
    s_.stage = 2;
    s_.gx1 = 9;
    s_.gx2 = 7;
    s_.gy1 = 9;
    s_.gy2 = 7;
    s_.rounds = 0;
  }
  disp_pictuer();
  exit_check();
}

// Redraws the centre picture at pic_w x pic_h, centred with the size the slot
// reports back.
void Quelmora::disp_pictuer() {
  slot(0).SetVisible(false);
  slot(0).SetWidth(s_.pic_w);
  slot(0).SetHeight(s_.pic_h);
  centre_pos(slot(0).Width(), slot(0).Height());
  move_slot(0);
  slot(0).SetVisible(true);
  exit_check();
}

}  // namespace quelmora
