#pragma once

#include <cstdint>

namespace quelmora::posix {

// A seed from the kernel's randomness (getrandom, never blocking), else
// the C++ library's random device.
std::uint32_t SystemRandomSeed();

}  // namespace quelmora::posix
