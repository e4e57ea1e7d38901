#include "platform/posix_desktop/keysym_keys.h"

namespace quelmora {

std::int16_t VirtualKeyOfKeysym(std::uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return static_cast<std::int16_t>(keysym - 'a' + 'A');
  if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) {
    return static_cast<std::int16_t>(keysym);  // the same ASCII values
  }
  if (keysym >= 0xFFBE && keysym <= 0xFFD5) {  // F1 to F24
    return static_cast<std::int16_t>(0x70 + (keysym - 0xFFBE));
  }
  switch (keysym) {
    case 0xFF08:  // BackSpace
      return 0x08;
    case 0xFF09:  // Tab
    case 0xFE20:  // ISO_Left_Tab
      return 0x09;
    case 0xFF0D:  // Return
    case 0xFF8D:  // KP_Enter
      return 0x0D;
    case 0xFFE1:  // Shift_L, Shift_R
    case 0xFFE2:
      return 0x10;
    case 0xFFE3:  // Control_L, Control_R
    case 0xFFE4:
      return 0x11;
    case 0xFFE9:  // Alt_L, Alt_R
    case 0xFFEA:
      return 0x12;
    case 0xFF13:  // Pause
      return 0x13;
    case 0xFFE5:  // Caps_Lock
      return 0x14;
    case 0xFF1B:  // Escape
      return 0x1B;
    case 0x0020:  // space
      return 0x20;
    case 0xFF55:  // Prior
      return 0x21;
    case 0xFF56:  // Next
      return 0x22;
    case 0xFF57:  // End
      return 0x23;
    case 0xFF50:  // Home
      return 0x24;
    case 0xFF51:  // Left, Up, Right, Down
      return 0x25;
    case 0xFF52:
      return 0x26;
    case 0xFF53:
      return 0x27;
    case 0xFF54:
      return 0x28;
    case 0xFF63:  // Insert
      return 0x2D;
    case 0xFFFF:  // Delete
      return 0x2E;
    case 0xFFEB:  // Super_L, Super_R
    case 0xFFEC:
      return 0x5B;
    default:
      return 0;
  }
}

}  // namespace quelmora
