// Where a full-screen form goes on the monitors, the pointer a form shows,
// and what the folder list's rows say: decided once, for every backend.
#include "platform/model/screen_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/model/file_browser.h"
#include "platform/runtime_on.h"
#include "platform/sim/sim_backend.h"
#include "tests/contract/probe_form.h"
#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

// Rectangles are x, y, width and height, and the number after the list of monitors is the index of
// the primary one. The window takes the primary's whole rectangle; the others give covers in list
// order, cut down to what is not shown yet.
TEST(FullScreen, ThePrimaryMonitorTakesTheFormAndEveryOtherACover) {
  const PixelRect left{0, 0, 1024, 768}, right{1024, 0, 1280, 1024}, above{0, -600, 800, 600};
  const auto expect = [](const char* what, const Monitors& monitors, const PixelRect& window,
                         const std::vector<PixelRect>& covers) {
    const FullScreenPlacement placement = PlaceFullScreen(monitors);
    EXPECT_EQ(placement.window, window) << what;
    EXPECT_EQ(placement.covers, covers) << what;
  };
  expect("one", {{left}, 0}, left, {});
  expect("primary on the left", {{left, right}, 0}, left, {right});
  expect("primary on the right", {{left, right}, 1}, right, {left});
  expect("three", {{left, right, above}, 1}, right, {left, above});
  expect("a primary out of range is the first", {{left, right}, 7}, left, {right});
  // Monitors that show part of what another shows: covers only for what
  // nothing else covers, none overlapping.
  expect("a clone of the primary", {{left, left, left}, 0}, left, {});
  expect("inside the primary", {{left, {100, 100, 640, 480}}, 0}, left, {});
  // The larger screen is cut around the primary in the order top, bottom, left, right. The bottom
  // band starts at 100 + 768 = 868 and is 1080 - 868 = 212 high; the right strip starts at 200 +
  // 1024 = 1224 and is 1920 - 1224 = 696 wide.
  expect("the primary inside a larger one", {{{0, 0, 1920, 1080}, {200, 100, 1024, 768}}, 1},
         {200, 100, 1024, 768},
         {{0, 0, 1920, 100}, {0, 868, 1920, 212}, {0, 100, 200, 768}, {1224, 100, 696, 768}});
  // The second monitor spans x 424 to 1024 and the window already shows it up to 600, so a strip
  // 424 wide remains.
  expect("overlapping the primary's right", {{{0, 0, 600, 768}, {424, 0, 600, 768}}, 0},
         {0, 0, 600, 768}, {{600, 0, 424, 768}});
  expect("beyond the top left corner", {{left, {-500, -500, 1024, 768}}, 0}, left,
         {{-500, -500, 1024, 500}, {-500, 0, 500, 268}});
  // The third monitor repeats the second, so the cover made for the second leaves nothing of it.
  expect("two others overlapping each other", {{left, right, {1024, 0, 1280, 1024}}, 0}, left,
         {right});
}

// CoversAround takes the window as it stands instead of choosing one. Growing to 1024 x 768 leaves
// a bottom band 768 - 600 = 168 high over the full width, and a right strip 1024 - 800 = 224 wide
// that is only as high as the window.
TEST(CoversAround, WhatChangedMonitorsShowBeyondTheWindowPlacedBefore) {
  const PixelRect window{0, 0, 800, 600};
  // The screen grew from 800 x 600 to 1024 x 768: the new band and corner.
  EXPECT_EQ(CoversAround(window, {{{0, 0, 1024, 768}}, 0}),
            (std::vector<PixelRect>{{0, 600, 1024, 168}, {800, 0, 224, 600}}));
  // It shrank: nothing of it lies outside the window.
  EXPECT_EQ(CoversAround(window, {{{0, 0, 640, 480}}, 0}), std::vector<PixelRect>{});
  // A monitor plugged in beside it.
  EXPECT_EQ(CoversAround(window, {{window, {800, 0, 1280, 1024}}, 0}),
            (std::vector<PixelRect>{{800, 0, 1280, 1024}}));
}

// The last list holds the monitors' ids. PlaceFullScreenAgain looks for the id kept in the earlier
// placement, not for an index: with the laptop unplugged the screen moves from index 1 to 0 and
// still keeps the form as id 8. The primary decides when that id is gone.
TEST(FullScreenAgain, StaysWhileItsMonitorRemainsAndGoesToThePrimaryWhenItHasGone) {
  const PixelRect laptop{0, 0, 1280, 800}, screen{1280, 0, 1920, 1080}, bigger{0, 0, 1920, 1200};
  // The form on the external screen (id 8), the laptop (id 5) beside it.
  const FullScreenPlacement before = PlaceFullScreen({{laptop, screen}, 1, {5, 8}});
  // Every case below starts from this placement, so a wrong one ends the test here.
  ASSERT_EQ(before.window, screen);
  ASSERT_EQ(before.monitor, 8u);
  struct Case {
    const char* what;
    Monitors now;
    PixelRect window;
    std::vector<PixelRect> covers;
    std::uint64_t monitor;
  };
  const Case cases[] = {
      {"nothing changed", {{laptop, screen}, 1, {5, 8}}, screen, {laptop}, 8},
      {"another made primary: it stays", {{laptop, screen}, 0, {5, 8}}, screen, {laptop}, 8},
      {"the other monitor unplugged", {{screen}, 0, {8}}, screen, {}, 8},
      {"a third plugged in",
       {{laptop, screen, {-800, 0, 800, 600}}, 1, {5, 8, 9}},
       screen,
       {laptop, {-800, 0, 800, 600}},
       8},
      {"its monitor unplugged: the primary", {{laptop}, 0, {5}}, laptop, {}, 5},
      {"its monitor unplugged, another at a new mode", {{bigger}, 0, {5}}, bigger, {}, 5},
      {"its monitor gone, the new primary beside another",
       {{laptop, {0, 800, 1024, 768}}, 1, {5, 9}},
       {0, 800, 1024, 768},
       {laptop},
       9},
  };
  for (const Case& c : cases) {
    const FullScreenPlacement again = PlaceFullScreenAgain(before, c.now);
    EXPECT_EQ(again.window, c.window) << c.what;
    EXPECT_EQ(again.covers, c.covers) << c.what;
    EXPECT_EQ(again.monitor, c.monitor) << c.what;
  }
}

// The saver on the simulated desktop while monitors come and go: the
// runtime places its form again by the rule above, and the saver ticks on.
TEST(FullScreenAgain, TheSaverFollowsItsMonitorsWhileItRuns) {
  SimRun run("/s");
  SimDesktop& desktop = run.desktop;
  const PixelRect left{0, 0, 1024, 768}, right{1024, 0, 800, 600};
  // Set before Start, so the form's first placement already uses these monitors; the primary is
  // index 1, id 2.
  desktop.SetMonitors({{left, right}, 1, {1, 2}});
  run.program.Start();
  Form& form = *run.program.saver_form();
  const Delivery& delivery = run.program.runtime.delivery();
  ASSERT_EQ(delivery.PlacementOf(form)->window, right);
  run.program.RunTicks(5);
  // Index 0 is now the primary, but id 2 is still present, so the form stays and the two other
  // monitors get a cover each.
  desktop.SetMonitors({{left, right, {-640, 0, 640, 480}}, 0, {1, 2, 3}});
  EXPECT_EQ(delivery.PlacementOf(form)->window, right) << "it stays while its monitor does";
  EXPECT_EQ(delivery.PlacementOf(form)->covers.size(), 2u);
  desktop.SetMonitors({{left}, 0, {1}});
  EXPECT_EQ(delivery.PlacementOf(form)->window, left) << "its monitor went";
  EXPECT_TRUE(delivery.PlacementOf(form)->covers.empty());
  EXPECT_TRUE(run.program.Has("quelmora Placed 0 0 1024 768 0"));
  // Counted after the monitors changed, so the five further ticks show that the timer outlived the
  // move.
  const std::size_t ticks = run.program.TickTimes().size();
  run.program.RunTicks(5);
  EXPECT_EQ(run.program.TickTimes().size(), ticks + 5) << "the saver runs on";
  EXPECT_NE(run.program.saver_form(), nullptr);
}

// What remains comes as up to four bands in the order top, bottom, left, right. Top and bottom
// take the full width and the sides only the height of the hole, so the bands do not overlap: a 4
// x 4 hole leaves 30 + 30 + 12 + 12 = 84 of 100.
TEST(PixelRectSubtract, LeavesWhatTheHoleDoesNotHold) {
  const PixelRect rect{0, 0, 10, 10};
  struct Case {
    PixelRect hole;
    std::vector<PixelRect> left;
  };
  const Case cases[] = {
      {{20, 20, 5, 5}, {rect}},
      {{0, 0, 10, 10}, {}},
      {{-5, -5, 30, 30}, {}},
      {{0, 0, 10, 4}, {{0, 4, 10, 6}}},
      {{3, 3, 4, 4}, {{0, 0, 10, 3}, {0, 7, 10, 3}, {0, 3, 3, 4}, {7, 3, 3, 4}}},
      {{5, -2, 10, 20}, {{0, 0, 5, 10}}},
  };
  for (const Case& c : cases) {
    std::vector<PixelRect> left;
    rect.Subtract(c.hole, left);
    EXPECT_EQ(left, c.left) << c.hole.x << "," << c.hole.y << " " << c.hole.width << "x"
                            << c.hole.height;
  }
}

using PointerTest = ProbeOnSim;

// PointerOf needs both an icon and the custom pointer setting. The hot spot is half the size in
// whole pixels: 31 / 2 gives 15 and 20 / 2 gives 10.
TEST_F(PointerTest, TheMouseIconPointsFromItsCentreOnlyWhenTheCustomPointerIsChosen) {
  auto data = std::make_shared<PictureData>();
  data->width = 31;
  data->height = 20;
  // Full red under an alpha of 0x80 tells straight from premultiplied pixels, since premultiplying
  // would lower the red to about 0x80.
  data->argb.assign(31 * 20, 0x80FF0000u);
  Image& icon = form->image("Pic", 0);
  icon.SetPicture(Picture(Picture::Source::kFile, "/pointer.ico", data));
  EXPECT_FALSE(PointerOf(*form)) << "no icon and the default pointer";
  form->SetMouseIcon(icon);
  EXPECT_FALSE(PointerOf(*form)) << "an icon, but the default pointer";
  form->SetMousePointer(kCustomMousePointer);
  const auto pointer = PointerOf(*form);
  ASSERT_TRUE(pointer);
  EXPECT_EQ(pointer->width, 31);
  EXPECT_EQ(pointer->height, 20);
  EXPECT_EQ(pointer->hot_spot, (Point{15, 10}));
  EXPECT_EQ(pointer->argb, data->argb) << "straight alpha, as the icon has it";
  form->SetMousePointer(0);
  EXPECT_FALSE(PointerOf(*form));
}

// A row is open when its folder lies on the path from the root to the current one. The name is the
// last part of the path, except that a root keeps its whole text. When the current folder is not
// listed, no row is open and the rows stay at depth 0.
TEST(FolderRows, TheChainIsOpenAndIndentedAndTheSubfoldersOneStepDeeper) {
  const struct {
    const char* what;
    char separator;
    std::vector<std::string> entries;
    std::string current;
    std::vector<FolderRow> rows;
  } cases[] = {
      {"the root alone", '/', {"/"}, "/", {{0, true, true, "/"}}},
      {"Linux",
       '/',
       {"/", "/home", "/home/u", "/home/u/a", "/home/u/b b"},
       "/home/u",
       {{0, true, false, "/"},
        {1, true, false, "home"},
        {2, true, true, "u"},
        {3, false, false, "a"},
        {3, false, false, "b b"}}},
      {"a drive root and its folders",
       '\\',
       {"C:\\", "C:\\写真", "C:\\音楽"},
       "C:\\",
       {{0, true, true, "C:\\"}, {1, false, false, "写真"}, {1, false, false, "音楽"}}},
      {"Windows",
       '\\',
       {"D:\\", "D:\\写真", "D:\\写真\\夏"},
       "D:\\写真",
       {{0, true, false, "D:\\"}, {1, true, true, "写真"}, {2, false, false, "夏"}}},
      {"a current folder missing from the entries",
       '/',
       {"/a", "/b"},
       "/c",
       {{0, false, false, "a"}, {0, false, false, "b"}}},
  };
  for (const auto& c : cases) {
    const std::vector<FolderRow> rows = FolderRows(c.entries, c.current, c.separator);
    // Stops before the loop could index past the end of the shorter list.
    ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].depth, c.rows[i].depth) << c.what << " " << i;
      EXPECT_EQ(rows[i].open, c.rows[i].open) << c.what << " " << i;
      EXPECT_EQ(rows[i].current, c.rows[i].current) << c.what << " " << i;
      EXPECT_EQ(rows[i].name, c.rows[i].name) << c.what << " " << i;
    }
  }
}

}  // namespace
}  // namespace quelmora::testing
