// The saver's cycle on the simulated clock, against the worked figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

// What one tick left behind.
struct TickRecord {
  std::int64_t ms;
  // The stage the tick acted in; the helpers below group the ticks by it, not by the stage the
  // tick left behind.
  std::int16_t stage_before;
  std::int16_t stage_after;
  std::int32_t pic_w;
  std::int32_t pic_h;
};

// The stage is read ahead of RunTick because the tick may change it. When RunTick returns false
// the list ends early and is shorter than asked for.
std::vector<TickRecord> RunCycleTicks(SimProgram& program, int ticks) {
  std::vector<TickRecord> records;
  for (int i = 0; i < ticks; ++i) {
    const std::int16_t before = program.s().stage;
    if (!program.RunTick()) break;
    records.push_back({program.runtime.delivery().NowMs(), before, program.s().stage,
                       program.s().pic_w, program.s().pic_h});
  }
  return records;
}

// The stages walked, each run of equal stages shown once.
std::vector<int> StageWalk(const std::vector<TickRecord>& records) {
  // Only neighbours are compared, so a stage that comes back later is listed again.
  std::vector<int> walk;
  for (const TickRecord& record : records) {
    if (walk.empty() || walk.back() != record.stage_before) walk.push_back(record.stage_before);
  }
  return walk;
}

// The sizes are those after each tick, so the last one of a stage is the size that ended it, such
// as 99 for the first shrink.
std::vector<int> SizesInStage(const std::vector<TickRecord>& records, int stage) {
  std::vector<int> sizes;
  for (const TickRecord& record : records) {
    if (record.stage_before == stage) sizes.push_back(record.pic_w);
  }
  return sizes;
}

// Gives an empty string when nothing was journaled, so a missing write shows as a mismatch and
// back() is not called on an empty list.
std::string LastValue(const SimProgram& program, const std::string& object,
                      const std::string& member) {
  const auto found = program.Find(object, member);
  return found.empty() ? "" : found.back().values;
}

// GoogleTest builds a new fixture for each test, so each one repeats the 130 ticks: a whole cycle
// of 129 and the first tick of the next.
class FirstCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    run.program.Start();
    records = RunCycleTicks(run.program, 130);
  }
  SimRun run{"/s"};
  std::vector<TickRecord> records;
};

// Stages 6, 7, 12 and 13 come twice because the sweeps make two passes before the scatter in stage
// 14.
TEST_F(FirstCycle, WalksTheStageGraphInOrder) {
  EXPECT_EQ(StageWalk(records), (std::vector<int>{0, 1,  2,  8, 3, 9,  4,  10, 5,   11, 6,
                                                  7, 12, 13, 6, 7, 12, 13, 14, 100, 0}));
}

// A shrink tick multiplies by 0.9 and stores the rounded size: 315 gives 283.5, stored as 284, and
// the next tick works from 284.
TEST_F(FirstCycle, ShrinksThenGrowsTheCentrePictureByTheWorkedSequence) {
  EXPECT_EQ(SizesInStage(records, 0), (std::vector<int>{432, 389, 350, 315, 284, 256, 230, 207, 186,
                                                        167, 150, 135, 122, 110, 99, 509}))
      << "the 16th value is the first tick of the second cycle, from 566";
  // Growth multiplies by 1.1 until the size passes a fifth of the screen width, 0.2 x 15360 =
  // 3072. 3064 is still below that, so one more tick makes 3370.
  const std::vector<int> grow = SizesInStage(records, 1);
  EXPECT_EQ(grow.size(), 37u);
  EXPECT_EQ(grow, (std::vector<int>{109,  120,  132,  145,  160,  176,  194,  213,  234,  257,
                                    283,  311,  342,  376,  414,  455,  501,  551,  606,  667,
                                    734,  807,  888,  977,  1075, 1182, 1300, 1430, 1573, 1730,
                                    1903, 2093, 2302, 2532, 2785, 3064, 3370}));
  // The eight placement stages last one tick each and multiply by 0.8, from 3370 to 2696 and on
  // down to 566, where the next cycle's shrink begins.
  std::vector<int> placements;
  for (const int stage : {2, 8, 3, 9, 4, 10, 5, 11})
    placements.push_back(SizesInStage(records, stage)[0]);
  EXPECT_EQ(placements, (std::vector<int>{2696, 2157, 1726, 1381, 1105, 884, 707, 566}));
  for (const TickRecord& record : records) EXPECT_EQ(record.pic_w, record.pic_h);
}

// 15 shrink, 37 growth, 8 placement, 48 sweep, 20 scatter ticks and 1 reset make 129. Of their
// waits 28 last 1000 ms and 101 last 100 ms, and 28000 + 10100 = 38100.
TEST_F(FirstCycle, TakesOneHundredAndTwentyNineTicksAndThirtyEightPointOneSeconds) {
  ASSERT_GE(records.size(), 130u);
  EXPECT_EQ(records[128].stage_before, 100);
  EXPECT_EQ(records[128].ms, 38100);
  EXPECT_EQ(records[129].stage_before, 0);
  EXPECT_EQ(records[129].ms, 38200);
}

TEST_F(FirstCycle, WaitsBeforeEachTickAsTheIntervalsSay) {
  // (stage of the tick, wait before it) at the points where the interval changes.
  std::vector<std::pair<int, std::int64_t>> waits;
  // The wait before a tick was set by the tick ahead of it. The first tick has no predecessor in
  // the list, so its wait is left out.
  for (std::size_t i = 1; i < records.size(); ++i) {
    const bool first_of_stage = records[i].stage_before != records[i - 1].stage_before;
    if (first_of_stage)
      waits.emplace_back(records[i].stage_before, records[i].ms - records[i - 1].ms);
  }
  EXPECT_EQ(waits,
            (std::vector<std::pair<int, std::int64_t>>{
                {1, 100},  {2, 100},   {8, 1000}, {3, 1000}, {9, 1000},   {4, 1000}, {10, 1000},
                {5, 1000}, {11, 1000}, {6, 1000}, {7, 100},  {12, 100},   {13, 100}, {6, 100},
                {7, 100},  {12, 100},  {13, 100}, {14, 100}, {100, 1000}, {0, 100}}));
  int scatter_ticks = 0;
  for (const TickRecord& record : records) scatter_ticks += record.stage_before == 14;
  EXPECT_EQ(scatter_ticks, 20);
}

// The screen is split into 16 steps each way, 15360 / 16 = 960 across and 11520 / 16 = 720 down. A
// position is the grid number times the step, less 240: 9 x 960 - 240 = 8400 and 7 x 720 - 240 =
// 4800.
TEST_F(FirstCycle, PlacesTheSatellitesAroundTheCentre) {
  // (slot, Left, Top) as the placements left them, read from the journal
  // before the sweeps move them.
  SimRun placements{"/s"};
  placements.program.Start();
  RunCycleTicks(placements.program, 15 + 37 + 8);
  const std::vector<std::tuple<int, const char*, const char*>> expected = {
      {1, "8400", "4800"}, {6, "7440", "4800"}, {2, "6480", "4800"}, {7, "6480", "5520"},
      {3, "6480", "6240"}, {8, "7440", "6240"}, {4, "8400", "6240"}, {9, "8400", "5520"}};
  for (const auto& [slot, left, top] : expected) {
    const std::string object = "quelmora.Image1(" + std::to_string(slot) + ")";
    EXPECT_EQ(LastValue(placements.program, object, "Left"), left) << object;
    EXPECT_EQ(LastValue(placements.program, object, "Top"), top) << object;
    EXPECT_EQ(LastValue(placements.program, object, "Visible"), "True") << object;
  }
}

// Six ticks take gx1 from 9 to 15, so the corners lie at 15 x 960 - 240 = 14160 and 1 x 960 - 240
// = 720 across.
TEST_F(FirstCycle, SweepsReachTheOutermostGridPoints) {
  SimRun sweep{"/s"};
  sweep.program.Start();
  // Through the placements and the six outward ticks of the first square.
  RunCycleTicks(sweep.program, 15 + 37 + 8 + 6);
  EXPECT_EQ(sweep.program.s().stage, 7);
  EXPECT_EQ(sweep.program.s().gx1, 15);
  const std::vector<std::tuple<int, const char*, const char*>> corners = {
      {1, "14160", "480"}, {2, "720", "480"}, {3, "720", "10560"}, {4, "14160", "10560"}};
  for (const auto& [slot, left, top] : corners) {
    const std::string object = "quelmora.Image1(" + std::to_string(slot) + ")";
    EXPECT_EQ(LastValue(sweep.program, object, "Left"), left) << object;
    EXPECT_EQ(LastValue(sweep.program, object, "Top"), top) << object;
  }
  EXPECT_EQ(LastValue(sweep.program, "quelmora.Image1(5)", "Left"), "7440");
  EXPECT_EQ(LastValue(sweep.program, "quelmora.Image1(5)", "Visible"), "True");
  EXPECT_EQ(LastValue(sweep.program, "quelmora.Image1(0)", "Visible"), "False");
}

TEST_F(FirstCycle, ResetLeavesOnlyTheCentrePictureVisible) {
  Form* form = run.program.saver_form();
  ASSERT_NE(form, nullptr);
  // records ran one tick into the second cycle; the centre is back in the middle.
  EXPECT_TRUE(form->image("Image1", 0).Visible());
  for (int i = 1; i <= 9; ++i) EXPECT_FALSE(form->image("Image1", i).Visible()) << i;
  // The reset keeps the count that ended the scatter; leaving the growth in the next cycle sets it
  // back to 0.
  EXPECT_EQ(run.program.s().rounds, 20);
}

// Later shrinks start from the size the last placement left. From 566 it takes 17 ticks to fall
// below 100, against 15 in the first cycle, and two more ticks of 100 ms make 38300.
TEST(LaterCycles, LastThirtyEightPointTwoToThirtyEightPointThreeSeconds) {
  SimRun run{"/s"};
  run.program.Start();
  run.desktop.RunUntil(10 * 40000);
  const std::vector<std::int64_t> ticks = run.program.TickTimes();
  std::vector<std::int64_t> resets;  // times of the stage 100 ticks
  // Hiding slot 9 marks the reset tick, so the time from one mark to the next is a whole cycle.
  for (const Entry& entry : run.program.Entries()) {
    if (entry.object == "quelmora.Image1(9)" && entry.member == "Visible" &&
        entry.values == "False") {
      resets.push_back(entry.ms);
    }
  }
  ASSERT_GE(resets.size(), 9u);
  EXPECT_EQ(resets[0], 38100);
  for (std::size_t i = 1; i < resets.size(); ++i) {
    const std::int64_t length = resets[i] - resets[i - 1];
    EXPECT_GE(length, 38200) << "cycle " << i + 1;
    EXPECT_LE(length, 38300) << "cycle " << i + 1;
  }
}

struct GrowCase {
  int width_px;
  int grow_ticks;
  friend void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.width_px << " px"; }
};

class GrowTicks : public ::testing::TestWithParam<GrowCase> {};

// The limit is a fifth of the width in twips, at 15 to the pixel. 800 px are 12000 twips with a
// limit of 2400: 2302 stays below it, and 2532, the 34th size, passes it.
TEST_P(GrowTicks, DependOnTheScreenWidth) {
  SimRun run{"/s", {GetParam().width_px, 768, 15}};
  run.program.Start();
  // 50 ticks leave room for the longest growth, 43, and end well before a second cycle could add
  // to the count.
  const auto records = RunCycleTicks(run.program, 15 + 50);
  EXPECT_EQ(SizesInStage(records, 1).size(), static_cast<std::size_t>(GetParam().grow_ticks));
}

INSTANTIATE_TEST_SUITE_P(Widths, GrowTicks,
                         ::testing::Values(GrowCase{800, 34}, GrowCase{1024, 37},
                                           GrowCase{1280, 39}, GrowCase{1600, 41},
                                           GrowCase{1920, 43}));

// The 21 stages are one cycle and the 0 that opens the next. The grid steps are 57600 / 16 = 3600
// and 32400 / 16 = 2025, so the corner lies at 15 x 3600 - 240 = 53760, past 32767, and 15 x 2025
// - 240 = 30135.
TEST(LargeScreen, RunsTheWholeCycleWithSatellitesPastSixteenBits) {
  SimRun run{"/s", {3840, 2160, 15}};
  run.program.Start();
  const auto records = RunCycleTicks(run.program, 400);
  const std::vector<int> walk = StageWalk(records);
  ASSERT_GE(walk.size(), 21u);
  EXPECT_EQ(
      std::vector<int>(walk.begin(), walk.begin() + 21),
      (std::vector<int>{0, 1, 2, 8, 3, 9, 4, 10, 5, 11, 6, 7, 12, 13, 6, 7, 12, 13, 14, 100, 0}));
  ASSERT_NE(run.program.saver_form(), nullptr);
  EXPECT_TRUE(run.program.Find("app", "Error").empty());
  // The outermost square corner on a 57600 x 32400 twip screen.
  EXPECT_TRUE(run.program.Has("quelmora.Image1(1) Left 53760"));
  EXPECT_TRUE(run.program.Has("quelmora.Image1(4) Top 30135"));
}

// Single ticks from a prepared state.
class StageEdges : public ::testing::Test {
 protected:
  // Starts the program but runs no tick, so a test can set the state that its first Tick works on.
  void SetUp() override { run.program.Start(); }
  ProgramState& s() { return run.program.s(); }
  Image& slot(int i) { return run.program.saver_form()->image("Image1", i); }
  void Tick() { ASSERT_TRUE(run.program.RunTick()); }
  SimRun run{"/s"};
};

TEST_F(StageEdges, AnUnknownStageDoesNothingNotEvenTheExitCheck) {
  for (const std::int16_t stage :
       {std::int16_t{15}, std::int16_t{99}, std::int16_t{101}, std::int16_t{-1}}) {
    s().stage = stage;
    const std::size_t before = run.program.journal.lines.size();
    Tick();
    // The one new line is the Timer event itself.
    ASSERT_EQ(run.program.journal.lines.size(), before + 1) << stage;
    EXPECT_EQ(Parse(run.program.journal.lines.back()).member, "Timer");
    EXPECT_EQ(s().stage, stage);
  }
}

// 111 x 0.9 = 99.9 is stored as 100, which is not below the limit; the next tick gives 90, which
// is.
TEST_F(StageEdges, ShrinkStopsOnlyBelowOneHundred) {
  s().pic_w = s().pic_h = 111;
  Tick();
  EXPECT_EQ(s().pic_w, 100);
  EXPECT_EQ(s().stage, 0);
  Tick();
  EXPECT_EQ(s().pic_w, 90);
  EXPECT_EQ(s().stage, 1);
}

TEST_F(StageEdges, GrowthEqualToAFifthOfTheScreenDoesNotEndTheGrowth) {
  s().stage = 1;
  s().pic_w = s().pic_h = 2793;  // x 1.1 = 3072.3, stored as 3072 = 0.2 x 15360
  Tick();
  EXPECT_EQ(s().pic_w, 3072);
  EXPECT_EQ(s().stage, 1);
  Tick();
  EXPECT_EQ(s().stage, 2);
}

// 3000 x 1.1 = 3300 passes 3072 and ends the growth. The 20 left by the scatter must go, because
// the sweeps count their passes in the same field.
TEST_F(StageEdges, LeavingTheGrowthResetsGridAndRoundsInLaterCycles) {
  s().stage = 1;
  s().pic_w = s().pic_h = 3000;
  s().gx1 = s().gy1 = 9;
  s().gx2 = s().gy2 = 7;
  s().rounds = 20;
  Tick();
  EXPECT_EQ(s().stage, 2);
  EXPECT_EQ(s().rounds, 0);
  EXPECT_EQ(std::vector<int>({s().gx1, s().gx2, s().gy1, s().gy2}), std::vector<int>({9, 7, 9, 7}));
}

// The square turns in the very tick that reaches 15 and 1, so the next tick already moves inwards.
TEST_F(StageEdges, SquareTurnsAtTheOuterEdge) {
  s().stage = 6;
  s().gx1 = s().gy1 = 14;
  s().gx2 = s().gy2 = 2;
  Tick();
  EXPECT_EQ(std::vector<int>({s().gx1, s().gx2, s().gy1, s().gy2}),
            std::vector<int>({15, 1, 15, 1}));
  EXPECT_EQ(s().stage, 7);
  EXPECT_EQ(run.program.saver_form()->timer("Timer1").Interval(), 100);
}

// 9 and 7 are the grid numbers the placements used, so the following cross starts from the same
// positions.
TEST_F(StageEdges, SquareEndsWhenBackInside) {
  s().stage = 7;
  s().gx1 = s().gy1 = 10;
  s().gx2 = s().gy2 = 6;
  Tick();
  EXPECT_EQ(s().stage, 12);
  EXPECT_EQ(std::vector<int>({s().gx1, s().gx2, s().gy1, s().gy2}), std::vector<int>({9, 7, 9, 7}));
}

// Here rounds counts the sweep passes: the first cross goes back to stage 6, the second on to the
// scatter. It returns to 0 then because stage 14 counts its twenty ticks in it.
TEST_F(StageEdges, CrossEndsThePassOrTheSweeps) {
  struct Case {
    std::int16_t rounds_before;
    std::int16_t stage_after;
    std::int16_t rounds_after;
    bool centre_visible;
  };
  for (const Case c : {Case{0, 6, 1, false}, Case{1, 14, 0, true}}) {
    s().stage = 13;
    s().rounds = c.rounds_before;
    s().gx1 = s().gy1 = 10;
    s().gx2 = s().gy2 = 6;
    // Hidden again for each case, so a visible centre can only come from the tick.
    slot(0).SetVisible(false);
    Tick();
    EXPECT_EQ(s().stage, c.stage_after) << c.rounds_before;
    EXPECT_EQ(s().rounds, c.rounds_after) << c.rounds_before;
    EXPECT_EQ(slot(0).Visible(), c.centre_visible) << c.rounds_before;
    EXPECT_EQ(std::vector<int>({s().gx1, s().gx2, s().gy1, s().gy2}),
              std::vector<int>({9, 7, 9, 7}));
  }
}

TEST_F(StageEdges, TwentiethScatterTickLeadsToTheResetASecondLater) {
  s().stage = 14;
  s().rounds = 19;
  Tick();
  EXPECT_EQ(s().rounds, 20);
  EXPECT_EQ(s().stage, 100);
  EXPECT_EQ(run.program.saver_form()->timer("Timer1").Interval(), 1000);
  const std::int64_t scatter_at = run.program.runtime.delivery().NowMs();
  Tick();
  EXPECT_EQ(run.program.runtime.delivery().NowMs() - scatter_at, 1000);
  EXPECT_EQ(s().stage, 0);
}

TEST_F(StageEdges, ScatterDrawsTopThenLeftWithinTheScreen) {
  s().stage = 14;
  const std::size_t before = run.program.journal.lines.size();
  Tick();
  std::vector<std::string> members;
  // Starts one line later to skip the Timer event of the tick.
  for (std::size_t i = before + 1; i < run.program.journal.lines.size(); ++i) {
    const Entry entry = Parse(run.program.journal.lines[i]);
    if (entry.member != "Top" && entry.member != "Left") continue;
    members.push_back(entry.object + " " + entry.member);
    const double value = std::stod(entry.values);
    EXPECT_GE(value, 0);
    EXPECT_LT(value, entry.member == "Top" ? 11520 : 15360);
  }
  // Ten pictures with two writes each.
  ASSERT_EQ(members.size(), 20u);
  EXPECT_EQ(members[0], "quelmora.Image1(0) Top");
  EXPECT_EQ(members[1], "quelmora.Image1(0) Left");
  EXPECT_EQ(members[19], "quelmora.Image1(9) Left");
}

}  // namespace
}  // namespace quelmora::testing
