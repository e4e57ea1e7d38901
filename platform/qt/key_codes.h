#pragma once

#include <cstdint>

namespace quelmora::qt {

// The Windows virtual-key code of a Qt key (0 when it has none).
std::int16_t VirtualKeyOf(int qt_key);

}  // namespace quelmora::qt
