#pragma once

#include <cstdint>

namespace quelmora::x11 {

// The Windows virtual-key code of an X keysym (the keysym of a key's first
// column): letters, digits, function keys and the common control keys; 0
// for any other.
std::int16_t VirtualKeyOf(std::uint32_t keysym);

// The Shift, Ctrl and Alt bits (1, 2, 4) of an X event's modifier state.
std::int16_t ShiftOf(std::uint16_t state);

}  // namespace quelmora::x11
