/*
 * Pins how ToInteger turns a double into a narrower integer type: a parameterised suite checks the
 * rounding, and a single test checks that the range limit applies to the rounded result.
 */
#include "platform/model/integer_rule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quelmora {
namespace {

struct Rounding {
  double value;
  std::int32_t expected;
  friend void PrintTo(const Rounding& r, std::ostream* os) { *os << r.value; }
};

class IntegerRuleTest : public ::testing::TestWithParam<Rounding> {};

TEST_P(IntegerRuleTest, RoundsToNearestWithHalvesToEven) {
  EXPECT_EQ(ToInteger<std::int32_t>(GetParam().value), GetParam().expected);
}

// Halves go to the even neighbour on both sides of zero: 283.5 gives 284, 8392.5 gives 8392 and
// -2.5 gives -2.
INSTANTIATE_TEST_SUITE_P(Values, IntegerRuleTest,
                         ::testing::Values(Rounding{283.5, 284}, Rounding{8392.5, 8392},
                                           Rounding{121.5, 122}, Rounding{99.9, 100},
                                           Rounding{0.5, 0}, Rounding{1.5, 2}, Rounding{-0.5, 0},
                                           Rounding{-1.5, -2}, Rounding{-2.5, -2},
                                           Rounding{3064.0000001, 3064}, Rounding{-247.49, -247},
                                           Rounding{53760, 53760}));

TEST(IntegerRule, OutOfRangeIsAnOverflowError) {
  EXPECT_EQ(ToInteger<std::int16_t>(32767.4), 32767);
  EXPECT_EQ(ToInteger<std::int16_t>(-32768.5), -32768);  // halves to even stays in range
  // 32767.5 lies halfway between 32767 and 32768, and the even one no longer fits in 16 bits.
  for (const double bad : {32767.5, -32769.0, 1e300}) {
    try {
      ToInteger<std::int16_t>(bad);
      ADD_FAILURE() << bad << " did not overflow";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), RuntimeError::kOverflow);
    }
  }
}

}  // namespace
}  // namespace quelmora
