#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/runtime_error.h"

namespace quelmora {

// Rounds to the nearest integer, an exact half going to the even neighbour
// (283.5 -> 284, 8392.5 -> 8392), independent of the FPU rounding mode.
inline double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double rest = value - floor;
  if (rest > 0.5) return floor + 1;
  if (rest < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1;
}

// Stores a floating value in an integer of type Int by the integer rule.
// A result outside Int's range is an overflow runtime error, never a wrap.
template <typename Int>
Int ToInteger(double value) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
    throw RuntimeError(RuntimeError::kOverflow);
  }
  return static_cast<Int>(rounded);
}

}  // namespace quelmora
