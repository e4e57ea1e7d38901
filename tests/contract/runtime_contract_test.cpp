// The runtime contract: what every backend promises the program, checked
// through the runtime's own surface on whichever backend this is linked with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/model/frame_layout.h"
#include "platform/model/journal.h"
#include "tests/contract/contract_backend.h"
#include "tests/contract/probe_form.h"
#include "tools/icon_encoder.h"

namespace quelmora::contract {
namespace {

namespace fs = std::filesystem;

fs::path Utf8Path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

using testing::Probe;
using testing::ProbeDesign;

// A 32 x 32 icon in the standard palette, written by our own encoder.
void WriteIcon(const fs::path& path) {
  const auto bytes = tools::EncodeIcon(tools::PixelGrid(32 * 32, 12));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class RuntimeContract : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TempFolderFor(::testing::UnitTest::GetInstance()->current_test_info()->name());
    runtime = backend->NewRuntime(folder);
    runtime->delivery().journal().set_sink(&journal);
  }
  void TearDown() override {
    runtime.reset();
    std::error_code ignored;
    fs::remove_all(Utf8Path(folder), ignored);
  }
  // A new folder of this run's own: the same test runs at the same time on
  // the other backends of the build, in the same temporary folder.
  static std::string TempFolderFor(const std::string& test) {
    std::random_device random;
    fs::path path;
    do {
      path = fs::temp_directory_path() /
             ("quelmora-contract-" + test + "-" + std::to_string(random() % 1'000'000'000u));
    } while (!fs::create_directories(path));
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }
  // Loads and shows the probe form as the program's Main.
  void ShowProbe() {
    runtime->RunMain([&] {
      form = &runtime->Load(design, probe);
      form->Show();
    });
    ASSERT_NE(form, nullptr);
  }
  bool Journaled(const std::string& tail) const {
    for (const auto& line : journal.lines) {
      if (line.substr(line.find(' ') + 1) == tail) return true;
    }
    return false;
  }
  // The journal's time of the first line that ends with `tail`, or -1.
  std::int64_t TimeOf(const std::string& tail) const {
    for (const auto& line : journal.lines) {
      if (line.substr(line.find(' ') + 1) == tail)
        return std::stoll(line.substr(0, line.find(' ')));
    }
    return -1;
  }

  std::unique_ptr<ContractBackend> backend = MakeContractBackend();
  std::string folder;
  FormDesign design = ProbeDesign();
  Probe probe;
  Form* form = nullptr;
  JournalLines journal;
  // Last, so that it goes first: its forms hold the design and the probe.
  std::unique_ptr<Runtime> runtime;
};

// The one-copy rule: another program on the same desktop finds a loaded
// form's window by its title, and no longer once the form is unloaded.
TEST_F(RuntimeContract, AnotherProgramFindsALoadedFormByItsTitleUntilItIsUnloaded) {
  const std::string caption =
      "probe " + fs::path(folder).filename().string();  // alone on the desktop
  design.caption = caption;
  const std::string other_folder = TempFolderFor("other");
  const std::unique_ptr<Runtime> other = backend->NewRuntime(other_folder);
  EXPECT_EQ(other->user32().FindWindowA(caption), 0);
  ShowProbe();
  EXPECT_NE(other->user32().FindWindowA(caption), 0);
  EXPECT_EQ(other->user32().FindWindowA(caption + " 2"), 0);
  runtime->RunMain([&] { form->Unload(); });
  EXPECT_EQ(other->user32().FindWindowA(caption), 0);
  std::error_code ignored;
  fs::remove_all(Utf8Path(other_folder), ignored);
}

TEST_F(RuntimeContract, AHandlerThatUnloadsItsFormRunsToItsEndAndLaterSetsDoNothing) {
  ShowProbe();
  bool reached_end = false;
  probe.on_click = [&] {
    form->Unload();
    form->image("Pic", 0).SetLeft(99);
    form->timer("Timer1").SetInterval(10);
    form->Show();
    reached_end = true;
  };
  backend->Click(*runtime, *form);
  EXPECT_TRUE(reached_end);
  EXPECT_FALSE(form->loaded());
  EXPECT_NE(form->image("Pic", 0).Left(), 99);
  EXPECT_FALSE(Journaled("probe.Pic(0) Left 99"));
  EXPECT_FALSE(Journaled("probe.Timer1 Interval 10"));
  EXPECT_TRUE(runtime->delivery().ended()) << "nothing is loaded once Main has returned";
  EXPECT_TRUE(Journaled("app End"));
}

TEST_F(RuntimeContract, SettingTheIntervalRestartsTheWait) {
  ShowProbe();
  Timer& timer = form->timer("Timer1");
  int ticks = 0;
  probe.on_tick = [&](Timer&) { ++ticks; };
  const std::int64_t first_set = runtime->delivery().NowMs();
  timer.SetInterval(150);
  // Set it again before it can be due; only a lower bound is checked, which a
  // slow machine cannot break.
  ASSERT_TRUE(
      backend->RunUntil(*runtime, [&] { return runtime->delivery().NowMs() >= first_set + 60; }));
  const int ticks_before_reset = ticks;
  const std::int64_t reset = runtime->delivery().NowMs();
  timer.SetInterval(150);
  ASSERT_TRUE(backend->RunUntil(*runtime, [&] { return ticks > ticks_before_reset; }));
  const std::int64_t ticked = TimeOf("probe.Timer1 Timer");
  ASSERT_GE(ticked, 0);
  if (ticks_before_reset == 0) {
    EXPECT_GE(ticked, reset + 150 - 1) << "the wait ran from the second set";
  }
  // And a timer keeps ticking at its interval.
  ASSERT_TRUE(backend->RunUntil(*runtime, [&] { return ticks >= ticks_before_reset + 3; }));
  timer.SetInterval(0);
  const int stopped_at = ticks;
  const std::int64_t stopped = runtime->delivery().NowMs();
  ASSERT_TRUE(
      backend->RunUntil(*runtime, [&] { return runtime->delivery().NowMs() >= stopped + 400; }));
  EXPECT_EQ(ticks, stopped_at) << "Interval 0 stops it";
}

TEST_F(RuntimeContract, ATimerWhoseIntervalAnEarlierTickOfTheRoundSetWaitsItFromThen) {
  ShowProbe();
  Timer& first = form->timer("Timer1");
  Timer& second = form->timer("Timer2");
  std::vector<std::pair<std::string, std::int64_t>> ticks;
  probe.on_tick = [&](Timer& timer) {
    ticks.emplace_back(std::string(timer.name()), runtime->delivery().NowMs());
    if (&timer == &first) {
      first.SetInterval(0);
      second.SetInterval(300);
    }
  };
  first.SetInterval(40);
  second.SetInterval(40);
  // Both fall due while the loop is not served: they tick in one round, the
  // first one first.
  backend->Stall(*runtime, 120);
  ASSERT_TRUE(backend->RunUntil(*runtime, [&] { return ticks.size() >= 2; }));
  ASSERT_EQ(ticks[0].first, "Timer1");
  EXPECT_EQ(ticks[1].first, "Timer2");
  EXPECT_GE(ticks[1].second, ticks[0].second + 300 - 1)
      << "the second timer's wait started again when the first one's tick set it";
  EXPECT_EQ(std::count_if(ticks.begin(), ticks.end(),
                          [](const auto& tick) { return tick.first == "Timer1"; }),
            1)
      << "stopped by its own tick";
}

TEST_F(RuntimeContract, AFormThatPreviewsKeysGetsThemWhicheverControlHasTheFocus) {
  ShowProbe();
  form->picture_box("Box").SetFocus();
  backend->PressKey(*runtime, *form, 'A');
  backend->PressKey(*runtime, *form, 27);
  EXPECT_EQ(probe.keys, (std::vector<int>{65, 27}));
  EXPECT_TRUE(Journaled("probe KeyDown 65 0"));
}

TEST_F(RuntimeContract, AFormClosedByOtherMeansIsUnloadedAndTheProgramEnds) {
  ShowProbe();
  backend->Close(*runtime, *form);
  EXPECT_FALSE(form->loaded());
  EXPECT_TRUE(Journaled("probe Close"));
  EXPECT_TRUE(runtime->delivery().ended());
}

TEST_F(RuntimeContract, AnUntrappedRuntimeErrorEndsTheProgram) {
  ShowProbe();
  int ticks = 0;
  probe.on_tick = [&](Timer&) {
    ++ticks;
    throw RuntimeError(RuntimeError::kInvalidPicture);
  };
  form->timer("Timer1").SetInterval(20);
  ASSERT_TRUE(backend->RunUntil(*runtime, [&] { return runtime->delivery().ended(); }));
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(Journaled("app Error 481 \"Invalid picture\""));
  const std::int64_t ended = runtime->delivery().NowMs();
  backend->RunUntil(*runtime, [&] { return runtime->delivery().NowMs() >= ended + 100; });
  EXPECT_EQ(ticks, 1) << "no handler runs after the end";
}

// A runtime may go at any moment: with forms shown, timers running and
// pictures drawn, or after a runtime error ended the program. Its views go
// before its backend, so nothing of the backend is used after it is gone
// (the sanitizer build checks the memory).
TEST_F(RuntimeContract, ARuntimeTornDownWithFormsLoadedOrAfterAnErrorLeavesNothingBehind) {
  for (const bool after_error : {false, true}) {
    SCOPED_TRACE(after_error ? "after a runtime error" : "with forms loaded");
    int ticks = 0;
    probe.on_tick = [&](Timer&) {
      ++ticks;
      if (after_error) throw RuntimeError(RuntimeError::kOverflow);
    };
    form = nullptr;
    ShowProbe();
    const std::string path = folder + "/teardown.ico";
    WriteIcon(Utf8Path(path));
    form->image("Pic", 1).SetPicture(runtime->LoadPicture(path));
    form->image("Pic", 1).SetWidth(1234);
    form->timer("Timer1").SetInterval(10);
    ASSERT_TRUE(backend->RunUntil(*runtime, [&] { return ticks > 0; }));
    EXPECT_EQ(runtime->delivery().ended(), after_error);
    EXPECT_EQ(runtime->delivery().LoadedForms().size(), 1u) << "End leaves the form loaded";
    runtime.reset();
    // A runtime made after it works as the first did.
    runtime = backend->NewRuntime(folder);
    runtime->delivery().journal().set_sink(&journal);
  }
  form = nullptr;
  ShowProbe();
  EXPECT_TRUE(form->visible());
}

TEST_F(RuntimeContract, APicturesNaturalSizeIsItsPixelSizeInTwips) {
  ShowProbe();
  const std::string path = folder + "/32.ico";
  WriteIcon(Utf8Path(path));
  Image& image = form->image("Pic", 0);
  image.SetPicture(runtime->LoadPicture(path));
  EXPECT_EQ(image.GetPicture().width_px(), 32);
  const double twips_per_pixel = backend->ScreenTwipsPerPixel();
  EXPECT_DOUBLE_EQ(image.Width(), 32 * twips_per_pixel);
  EXPECT_DOUBLE_EQ(image.Height(), 32 * twips_per_pixel);
  EXPECT_DOUBLE_EQ(runtime->ScreenWidth(), backend->ScreenPixels().x * twips_per_pixel);
  EXPECT_DOUBLE_EQ(runtime->ScreenHeight(), backend->ScreenPixels().y * twips_per_pixel);
}

TEST_F(RuntimeContract, PicturesThatCannotBeLoadedRaiseTheirErrors) {
  const std::string not_a_picture = folder + "/notes.ico";
  std::ofstream(Utf8Path(not_a_picture)) << "plain text, not an icon";
  fs::create_directories(Utf8Path(folder + "/dir.ico"));
  const std::string good = folder + "/good.ico";
  WriteIcon(Utf8Path(good));
  std::string cut_short = good;  // a NUL, as a damaged setting may hold, then more
  cut_short.push_back('\0');
  cut_short += "more.ico";
  std::string too_long = folder;  // longer than any system opens
  while (too_long.size() < 40'000) too_long += "/" + std::string(200, 'x');
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {folder + "/missing.ico", RuntimeError::kFileNotFound},
      {not_a_picture, RuntimeError::kInvalidPicture},
      {folder + "/dir.ico", RuntimeError::kPathFileAccess},
      {cut_short, RuntimeError::kFileNotFound},
      {too_long + "/a.ico", RuntimeError::kPathFileAccess},
  };
  for (const auto& c : cases) {
    try {
      runtime->LoadPicture(c.path);
      ADD_FAILURE() << c.path.substr(0, 200) << " loaded";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), c.code) << c.path.substr(0, 200);
    }
  }
}

TEST_F(RuntimeContract, SettingsRoundTripJapaneseTextAcrossRuns) {
  const std::string value = folder + "/写真/星 ☆.ico";
  EXPECT_EQ(runtime->GetSetting("Velmarin", "quelmora", "saverimage", "1"), "1");
  runtime->SaveSetting("Velmarin", "quelmora", "saverimage", value);
  EXPECT_EQ(runtime->GetSetting("Velmarin", "quelmora", "saverimage", "1"), value);
  const std::unique_ptr<Runtime> next_run = backend->NewRuntime(folder);
  EXPECT_EQ(next_run->GetSetting("Velmarin", "quelmora", "saverimage", "1"), value);
  EXPECT_EQ(next_run->GetSetting("Velmarin", "quelmora", "other", "none"), "none");
}

TEST_F(RuntimeContract, TheListsShowJapaneseNamesAndLeaveHiddenOnesOut) {
  const std::string photos = folder + "/写真";
  fs::create_directories(Utf8Path(photos + "/フォルダ"));
  fs::create_directories(Utf8Path(photos + "/.隠し"));
  WriteIcon(Utf8Path(photos + "/星.ico"));
  WriteIcon(Utf8Path(photos + "/a.ICO"));
  WriteIcon(Utf8Path(photos + "/.hidden.ico"));
  backend->MakeHidden(photos + "/.隠し");
  backend->MakeHidden(photos + "/.hidden.ico");
  std::ofstream(Utf8Path(photos + "/メモ.txt")) << "not listed";
  ShowProbe();
  const char sep = runtime->PathSeparator();
  DirList& dirs = form->dir_list("Dir1");
  dirs.SetPath(photos);
  ASSERT_FALSE(dirs.Entries().empty());
  EXPECT_EQ(dirs.Entries().back(), dirs.Path() + sep + "フォルダ");
  EXPECT_EQ(dirs.Entries()[dirs.Entries().size() - 2], dirs.Path());
  FileList& files = form->file_list("File1");
  files.SetPath(dirs.Path());
  EXPECT_EQ(files.Entries(), (std::vector<std::string>{"a.ICO", "星.ico"}));
  // What the list names opens as it is.
  const Picture picture = runtime->LoadPicture(files.Path() + sep + files.List(1));
  EXPECT_EQ(picture.width_px(), 32);
  EXPECT_THROW(dirs.SetPath(photos + sep + "無い"), RuntimeError);
}

// Where a click lands is the runtime's, from the raw position a backend
// reports: the topmost visible image under the pointer, else the bare form.
TEST_F(RuntimeContract, AClickLandsOnTheTopmostVisibleImageUnderThePointerElseOnTheForm) {
  ShowProbe();
  Image& first = form->image("Pic", 0);
  Image& second = form->image("Pic", 1);  // drawn later, so above where they meet
  const FrameLayout layout(*form, backend->ScreenTwipsPerPixel());
  const PixelRect a = layout.RectOf(first), b = layout.RectOf(second);
  const Point in_first{a.x + 5, a.y + 5}, in_second{b.x + b.width / 2, b.y + b.height / 2},
      between{(a.right() + b.x) / 2, 5};
  ASSERT_LT(a.right(), between.x) << "the probe's images lie apart";
  const auto clicks_of = [&](const std::string& image) {
    return std::count_if(journal.lines.begin(), journal.lines.end(), [&](const std::string& line) {
      return line.ends_with(" probe." + image + " Click");
    });
  };
  backend->ClickAt(*runtime, *form, in_first);
  backend->ClickAt(*runtime, *form, in_second);
  EXPECT_EQ(clicks_of("Pic(0)"), 1);
  EXPECT_EQ(clicks_of("Pic(1)"), 1);
  EXPECT_EQ(probe.clicks, 0) << "images take their clicks";
  backend->ClickAt(*runtime, *form, between);
  EXPECT_EQ(probe.clicks, 1) << "between the images";
  first.SetVisible(false);
  backend->ClickAt(*runtime, *form, in_first);
  EXPECT_EQ(probe.clicks, 2) << "a hidden image is not hit";
  first.SetVisible(true);
  second.SetLeft(first.Left());
  second.SetTop(first.Top());
  backend->ClickAt(*runtime, *form, in_first);
  EXPECT_EQ(clicks_of("Pic(1)"), 2) << "the one on top";
  EXPECT_EQ(clicks_of("Pic(0)"), 1);
}

// Every mouse button clicks, on the bare form and on an image alike.
TEST_F(RuntimeContract, AClickOfAnyButtonLandsWhereAClickOfTheFirstDoes) {
  ShowProbe();
  const PixelRect image =
      FrameLayout(*form, backend->ScreenTwipsPerPixel()).RectOf(form->image("Pic", 0));
  const Point on_image{image.x + 5, image.y + 5};
  const auto image_clicks = [&] {
    return std::count_if(journal.lines.begin(), journal.lines.end(), [](const std::string& line) {
      return line.ends_with(" probe.Pic(0) Click");
    });
  };
  int clicks = 0;
  for (const auto button : {ContractBackend::Button::kLeft, ContractBackend::Button::kRight,
                            ContractBackend::Button::kMiddle}) {
    SCOPED_TRACE(static_cast<int>(button));
    ++clicks;
    backend->ClickWith(*runtime, *form, ContractBackend::kBarePart, button);
    EXPECT_EQ(probe.clicks, clicks) << "the bare form's click";
    backend->ClickWith(*runtime, *form, on_image, button);
    EXPECT_EQ(image_clicks(), clicks) << "the image's click";
    EXPECT_EQ(probe.clicks, clicks) << "the image takes its own";
  }
}

// The exit watch's premise: the pointer reads the same until it moves, and
// a move of one pixel is seen.
TEST_F(RuntimeContract, ThePointerReadsTheSameUntilItMovesByAsLittleAsOnePixel) {
  ShowProbe();
  backend->MovePointer(*runtime, {100, 120});
  Point first, second, moved;
  runtime->user32().GetCursorPos(first);
  runtime->user32().GetCursorPos(second);
  EXPECT_EQ(first, (Point{100, 120}));
  EXPECT_EQ(second, first);
  backend->MovePointer(*runtime, {101, 120});
  runtime->user32().GetCursorPos(moved);
  EXPECT_EQ(moved, (Point{101, 120}));
}

// What a list shows follows its entries, also when another folder holds as
// many as the last, and a click on a row picks that row's entry.
TEST_F(RuntimeContract, TheListsShowTheRowsOfTheFolderTheyAreInAndAClickPicksTheRowShown) {
  if (!backend->Has(ContractBackend::Feature::kListWidgets))
    GTEST_SKIP() << "this backend has no list widgets (they are Qt's and Win32's)";
  const std::string one = folder + "/one", two = folder + "/two";
  for (const auto& [where, names] :
       {std::pair{one, std::vector<std::string>{"a1.ico", "a2.ico"}},
        std::pair{two, std::vector<std::string>{"b1.ico", "b2.ico"}}}) {
    fs::create_directories(Utf8Path(where + "/sub"));
    for (const std::string& name : names) WriteIcon(Utf8Path(where + "/" + name));
  }
  ShowProbe();
  DirList& dirs = form->dir_list("Dir1");
  FileList& files = form->file_list("File1");
  files.SetPath(one);
  EXPECT_EQ(backend->ShownRows(*form, files), (std::vector<std::string>{"a1.ico", "a2.ico"}));
  files.SetPath(two);
  EXPECT_EQ(backend->ShownRows(*form, files), (std::vector<std::string>{"b1.ico", "b2.ico"}));
  backend->ClickRow(*runtime, *form, files, 1);
  EXPECT_EQ(files.ListIndex(), 1);
  EXPECT_EQ(files.List(files.ListIndex()), "b2.ico");

  for (const std::string& where : {one, two}) {
    dirs.SetPath(where);
    const std::vector<std::string> shown = backend->ShownRows(*form, dirs);
    const std::vector<FolderRow> rows =
        FolderRows(dirs.Entries(), dirs.Path(), runtime->PathSeparator());
    ASSERT_EQ(shown.size(), rows.size()) << where;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_TRUE(shown[i].ends_with(rows[i].name))
          << shown[i] << " is row " << i << " of " << where;
    }
    EXPECT_TRUE(shown.back().ends_with("sub"));
  }
}

// A runtime torn down with its form shown leaves nothing that another
// program finds or that the user's input reaches.
TEST_F(RuntimeContract, ARuntimeTornDownWithAFormShownLeavesNoWindowBehind) {
  const std::string caption = "probe " + fs::path(folder).filename().string();
  design.caption = caption;
  const std::string other_folder = TempFolderFor("other");
  const std::unique_ptr<Runtime> other = backend->NewRuntime(other_folder);
  ShowProbe();
  form->timer("Timer1").SetInterval(10);
  ASSERT_NE(other->user32().FindWindowA(caption), 0);
  runtime.reset();
  form = nullptr;
  EXPECT_EQ(other->user32().FindWindowA(caption), 0);
  backend->StrayInput(*other);
  const std::int64_t after = other->delivery().NowMs();
  backend->RunUntil(*other, [&] { return other->delivery().NowMs() >= after + 50; });
  EXPECT_EQ(probe.clicks, 0);
  EXPECT_TRUE(probe.keys.empty());
  std::error_code ignored;
  fs::remove_all(Utf8Path(other_folder), ignored);
}

}  // namespace
}  // namespace quelmora::contract
