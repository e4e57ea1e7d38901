// A day of the saver on the simulated clock keeps its invariants.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

TEST(LongRun, ADayKeepsTheInvariantsOfTheState) {
  SimDesktop desktop;
  SimProgram program(desktop, "/s");
  program.runtime.delivery().journal().set_sink(nullptr);  // a day of lines is not needed here
  program.Start();
  const std::set<int> stages = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 100};
  constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;
  int cycles = 0;
  bool grown = false;
  while (program.runtime.delivery().NowMs() < kDay) {
    // The stage is read before the tick because the cycle count below needs the ticks that began
    // in stage 100, and the check on rounds needs to know whether stage 1 was entered from stage
    // 0.
    const std::int16_t before = program.s().stage;
    ASSERT_TRUE(program.RunTick());
    const ProgramState& s = program.s();
    ASSERT_TRUE(stages.count(s.stage)) << s.stage;
    ASSERT_EQ(s.pic_w, s.pic_h);
    // Latches at the first stage 2. Until then all four grid values must be 0; afterwards they
    // mirror each other around 8, so gx1 = 9 goes with gx2 = 7, and gx1 = 15 with gx2 = 1.
    grown = grown || s.stage == 2;
    if (grown) {
      ASSERT_EQ(s.gx1, s.gy1);
      ASSERT_EQ(s.gx1, 16 - s.gx2);
      ASSERT_EQ(s.gx1, 16 - s.gy2);
      ASSERT_GE(s.gx1, 9);
      ASSERT_LE(s.gx1, 15);
    } else {
      ASSERT_EQ(s.gx1 | s.gx2 | s.gy1 | s.gy2, 0);
    }
    if (s.stage >= 6 && s.stage <= 13) {
      ASSERT_TRUE(s.rounds == 0 || s.rounds == 1);
    }
    if (s.stage == 14) {
      ASSERT_LE(s.rounds, 19);
    }
    if (s.stage == 100 || s.stage == 0 || (s.stage == 1 && before == 0)) {
      ASSERT_TRUE(s.rounds == 20 || cycles == 0);
    }
    cycles += before == 100;
  }
  EXPECT_NE(program.saver_form(), nullptr);
  // A day is 86,400,000 ms, so these bounds allow a mean cycle of about 38.1 to 38.4 seconds.
  EXPECT_GE(cycles, 2250);
  EXPECT_LE(cycles, 2270);
}

}  // namespace
}  // namespace quelmora::testing
