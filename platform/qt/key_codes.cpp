/*
 * Translates Qt key numbers into Windows virtual-key codes, by value for letters and digits, by
 * offset for function keys and by table for the rest.
 */
#include "platform/qt/key_codes.h"

#include <Qt>

namespace quelmora::qt {

std::int16_t VirtualKeyOf(int qt_key) {
  if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) ||
      (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)) {
    return static_cast<std::int16_t>(qt_key);  // the same ASCII values
  }
  // Both ranges are contiguous, so the distance from F1 carries over: F5 gives 0x70 + 4 = 0x74.
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    return static_cast<std::int16_t>(0x70 + (qt_key - Qt::Key_F1));
  }
  switch (qt_key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
      return 0x09;
    // The main Return key and the keypad's Enter are two keys in Qt but share one virtual-key
    // code.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_CapsLock:
      return 0x14;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Meta:
      return 0x5B;
    // Punctuation ends here, and so does Key_Backtab, which Qt reports for Shift+Tab. Callers must
    // take 0 as no code.
    default:
      return 0;
  }
}

}  // namespace quelmora::qt
