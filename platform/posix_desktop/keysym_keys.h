#pragma once

#include <cstdint>

namespace quelmora {

// The Windows virtual-key code of a keysym (the X protocol's, which
// xkbcommon shares; the keysym of a key's first level): letters, digits,
// function keys and the common control keys; 0 for any other.
std::int16_t VirtualKeyOfKeysym(std::uint32_t keysym);

}  // namespace quelmora
