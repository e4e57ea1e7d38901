/*
 * Maps each modifier on its own, so Shift with Control gives 3; Mod1 counts as Alt.
 */
#include "platform/x11/key_codes.h"

#include <xcb/xproto.h>

namespace quelmora::x11 {

std::int16_t ShiftOf(std::uint16_t state) {
  std::int16_t shift = 0;
  if (state & XCB_MOD_MASK_SHIFT) shift |= 1;
  if (state & XCB_MOD_MASK_CONTROL) shift |= 2;
  if (state & XCB_MOD_MASK_1) shift |= 4;
  return shift;
}

}  // namespace quelmora::x11
