#pragma once

#include <cstdint>

namespace quelmora::x11 {

// The Shift, Ctrl and Alt bits (1, 2, 4) of an X event's modifier state.
std::int16_t ShiftOf(std::uint16_t state);

}  // namespace quelmora::x11
