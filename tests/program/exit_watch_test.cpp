// How the saver ends when the user stirs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

class ExitWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    run.program.Start();
    ASSERT_NE(run.program.saver_form(), nullptr);
  }
  // Lines after the first one matching `object member`, without their time.
  std::vector<std::string> LinesFrom(const std::string& object, const std::string& member) {
    std::vector<std::string> after;
    bool found = false;
    for (const std::string& line : run.program.journal.lines) {
      const Entry entry = Parse(line);
      found = found || (entry.object == object && entry.member == member);
      if (found) after.push_back(line.substr(line.find(' ') + 1));
    }
    return after;
  }
  SimRun run{"/s"};
};

TEST_F(ExitWatch, KeepsRunningWhileNothingMoves) {
  run.desktop.RunUntil(60000);
  EXPECT_NE(run.program.saver_form(), nullptr);
  EXPECT_FALSE(run.program.runtime.delivery().ended());
  EXPECT_EQ(run.program.s().mouse_x, 512);
  EXPECT_EQ(run.program.s().mouse_y, 384);
}

TEST_F(ExitWatch, ChecksTwicePerTickInZoomAndPlacementStagesAndOnceInSweeps) {
  auto checks_in_tick = [&] {
    const std::size_t before = run.program.Find("user32", "GetCursorPos").size();
    run.program.RunTick();
    return run.program.Find("user32", "GetCursorPos").size() - before;
  };
  EXPECT_EQ(checks_in_tick(), 2u);  // stage 0
  run.program.s().stage = 6;
  run.program.s().gx1 = run.program.s().gy1 = 9;
  run.program.s().gx2 = run.program.s().gy2 = 7;
  EXPECT_EQ(checks_in_tick(), 1u);
}

// However many checks a tick runs, the platform is asked for the caret and
// the pointer once in it (each ask can be a round trip to a display server);
// outside a tick, each ask is its own.
TEST_F(ExitWatch, ATickAsksThePlatformForTheCaretAndThePointerOnce) {
  SimBackend& backend = run.program.sim.backend;
  const int carets = backend.caret_reads(), cursors = backend.cursor_reads();
  run.program.RunTick();  // stage 0: two checks
  EXPECT_EQ(backend.caret_reads() - carets, 1);
  EXPECT_EQ(backend.cursor_reads() - cursors, 1);
  Point point;
  run.program.runtime.user32().GetCursorPos(point);
  run.program.runtime.user32().GetCursorPos(point);
  EXPECT_EQ(backend.cursor_reads() - cursors, 3);
}

struct Move {
  const char* name;
  SimInput input;
  friend void PrintTo(const Move& m, std::ostream* os) { *os << m.name; }
};

class ExitOnMove : public ExitWatch, public ::testing::WithParamInterface<Move> {};

TEST_P(ExitOnMove, EndsAtTheNextCheckWithThePointerRestoredFirst) {
  run.desktop.At(5050, GetParam().input);
  run.desktop.RunUntilEnded(60000);
  EXPECT_TRUE(run.program.runtime.delivery().ended());
  const auto unloads = run.program.TimesOf("quelmora", "Unload");
  ASSERT_EQ(unloads.size(), 1u);
  EXPECT_EQ(unloads[0], 5100);
  const auto lines = LinesFrom("quelmora", "MousePointer");
  // The start-up sets 99; the exit sets 0 just before the unload.
  const auto exit_at = std::find(lines.begin(), lines.end(), "quelmora MousePointer 0");
  ASSERT_NE(exit_at, lines.end());
  EXPECT_EQ(*(exit_at + 1), "quelmora Unload");
  EXPECT_EQ(lines.back(), "app End");
}

INSTANTIATE_TEST_SUITE_P(Moves, ExitOnMove,
                         ::testing::Values(Move{"CursorRight", {SimInput::Kind::kCursor, 513, 384}},
                                           Move{"CursorLeft", {SimInput::Kind::kCursor, 511, 384}},
                                           Move{"CursorDown", {SimInput::Kind::kCursor, 512, 385}},
                                           Move{"CursorUp", {SimInput::Kind::kCursor, 512, 383}},
                                           Move{"Caret", {SimInput::Kind::kCaret, 1, 0}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExitWatch, AClickOnTheBackgroundOrAKeyEndsAtOnce) {
  for (const SimInput& input :
       {SimInput{SimInput::Kind::kClick}, SimInput{SimInput::Kind::kKey, 0, 0, 65}}) {
    SimRun again{"/s"};
    again.program.Start();
    again.desktop.At(5050, input);
    again.desktop.RunUntilEnded(60000);
    EXPECT_EQ(again.program.TimesOf("quelmora", "Unload"), std::vector<std::int64_t>{5050});
    EXPECT_EQ(again.program.TimesOf("app", "End"), std::vector<std::int64_t>{5050});
  }
}

TEST_F(ExitWatch, KeysReachTheFormWhilePicfocusHoldsTheFocus) {
  Form& form = *run.program.saver_form();
  ASSERT_EQ(form.focus(), &form.picture_box("Picfocus"));
  run.desktop.Apply({SimInput::Kind::kKey, 0, 0, 27});
  EXPECT_TRUE(run.program.Has("quelmora KeyDown 27 0"));
  EXPECT_TRUE(run.program.runtime.delivery().ended());
}

// The user clicks what lies under the pointer, often a picture (the centre
// one starts where the pointer rests): that is as much a stir as a click on
// the bare screen, and the journal shows the picture's click, then the exit.
TEST_F(ExitWatch, AClickOnAVisiblePictureEndsItAsAClickOnTheScreenWould) {
  run.desktop.RunUntil(200);  // slot 0 is visible from the first tick
  run.desktop.Apply({SimInput::Kind::kImageClick, 0, 0, 0, "Image1"});
  EXPECT_TRUE(run.program.Find("quelmora", "Click").empty()) << "the picture's, not the form's";
  EXPECT_EQ(LinesFrom("quelmora.Image1(0)", "Click"),
            (std::vector<std::string>{"quelmora.Image1(0) Click", "user32 GetCaretPos 0 0",
                                      "user32 GetCursorPos 512 384", "quelmora MousePointer 0",
                                      "quelmora Unload", "app End"}));
  EXPECT_EQ(run.program.saver_form(), nullptr);
}

TEST_F(ExitWatch, AClickOnAHiddenPictureLandsOnTheForm) {
  run.desktop.Apply({SimInput::Kind::kImageClick, 7, 0, 0, "Image1"});
  EXPECT_TRUE(run.program.Has("quelmora Click"));
  EXPECT_TRUE(run.program.runtime.delivery().ended());
}

TEST_F(ExitWatch, OnlyAForceOfExactlyOneForcesTheExit) {
  Quelmora& saver = run.program.program.saver();
  for (const std::int16_t force : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{2}}) {
    saver.do_timer(force);
    EXPECT_TRUE(run.program.saver_form()->loaded()) << force;
  }
  const std::int16_t one = 1;
  saver.do_timer(one);
  EXPECT_EQ(run.program.saver_form(), nullptr);
}

TEST_F(ExitWatch, TheSnapshotIsRenewedAfterAHit) {
  run.desktop.Apply({SimInput::Kind::kCursor, 100, 200});
  run.desktop.Apply({SimInput::Kind::kCaret, 3, 4});
  run.desktop.RunUntil(100);
  EXPECT_EQ(run.program.saver_form(), nullptr);
  EXPECT_EQ(std::vector<int>({run.program.s().mouse_x, run.program.s().mouse_y,
                              run.program.s().caret_x, run.program.s().caret_y}),
            std::vector<int>({100, 200, 3, 4}));
}

TEST_F(ExitWatch, AHitInsideThePlacementTickLeavesTheRestOfTheTickWithoutEffect) {
  run.program.s().stage = 2;
  run.program.s().gx1 = run.program.s().gy1 = 9;
  run.program.s().gx2 = run.program.s().gy2 = 7;
  run.desktop.Apply({SimInput::Kind::kCursor, 0, 0});
  run.program.RunTick();
  const auto lines = LinesFrom("quelmora", "Unload");
  // After the unload by the check inside disp_pictuer: no interval set, the
  // tick's own check finds nothing new, then the program ends.
  EXPECT_EQ(lines, (std::vector<std::string>{"quelmora Unload", "user32 GetCaretPos 0 0",
                                             "user32 GetCursorPos 0 0", "app End"}));
  EXPECT_EQ(run.program.Find("quelmora", "Unload").size(), 1u);
  EXPECT_TRUE(run.program.Find("quelmora.Timer1", "Interval").empty());
  EXPECT_TRUE(run.program.runtime.delivery().ended());
}

// Where nothing grabs the keyboard, another window can take it and the
// screen with it: the saver ends as at a stir, not later at the user's key
// typed into a window they cannot see.
TEST_F(ExitWatch, AnotherWindowTakingTheKeyboardEndsIt) {
  run.desktop.RunUntil(1500);
  run.desktop.Apply({SimInput::Kind::kDeactivate});
  EXPECT_EQ(LinesFrom("quelmora", "Deactivate"),
            (std::vector<std::string>{"quelmora Deactivate", "user32 GetCaretPos 0 0",
                                      "user32 GetCursorPos 512 384", "quelmora MousePointer 0",
                                      "quelmora Unload", "app End"}));
}

TEST(ExitWatchOutsideSaverMode, ClicksKeysAndLosingTheKeyboardDoNothing) {
  // The saver form's handlers only act when the program runs as the saver.
  SimRun run{"/s"};
  run.program.Start();
  run.program.s().saver_mode = kFalse;
  run.desktop.Apply({SimInput::Kind::kClick});
  run.desktop.Apply({SimInput::Kind::kKey, 0, 0, 13});
  run.desktop.Apply({SimInput::Kind::kCursor, 1, 1});
  run.desktop.Apply({SimInput::Kind::kDeactivate});
  run.desktop.RunUntil(1000);
  EXPECT_NE(run.program.saver_form(), nullptr);
  EXPECT_TRUE(run.program.Find("user32", "GetCursorPos").size() == 1u);
}

}  // namespace
}  // namespace quelmora::testing
