// The simulated runtime's own rules, with small forms of the tests' own.
#include "platform/sim/sim_backend.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

// The two images share a name and size and differ in index and stretch, so a test can set one
// against the other. The 250 ms timer is the only one, and the tick times expected below follow
// from it.
FormDesign TestDesign() {
  return {.name = "probe",
          .caption = "probe",
          .key_preview = false,
          .controls = {
              {.kind = ControlKind::kTimer, .name = "Timer1", .interval_ms = 250},
              {.kind = ControlKind::kPictureBox, .name = "Box"},
              {.kind = ControlKind::kImage,
               .name = "Pic",
               .index = 0,
               .width = 900,
               .height = 700,
               .stretch = false},
              {.kind = ControlKind::kImage,
               .name = "Pic",
               .index = 1,
               .width = 900,
               .height = 700,
               .stretch = true},
          }};
}

// A form whose handlers the test writes.
class Probe : public FormEvents {
 public:
  // The defaults are empty lambdas because calling an empty std::function throws; a test sets only
  // the handlers it needs.
  std::function<void(Timer&)> on_tick = [](Timer&) {};
  std::function<void()> on_click = [] {};
  void TimerTick(Timer& timer) override { on_tick(timer); }
  void Form_Click() override { on_click(); }
};

// Members are built in the order declared, so `desktop` has to stay above `sim`, which is
// constructed on it.
class SimRuntimeRules : public ::testing::Test {
 protected:
  // The sink is set before a test loads the form, so the lines of the load are recorded too.
  void SetUp() override { runtime.delivery().journal().set_sink(&journal); }
  // Runs `main` as the program's Main, loading and showing the probe form.
  Form& Start() {
    // Filled in while RunMain runs the lambda; the dereference below relies on Load having
    // returned.
    Form* loaded = nullptr;
    runtime.RunMain([&] {
      loaded = &runtime.Load(design, probe);
      loaded->Show();
    });
    return *loaded;
  }
  // Selects by member alone, whatever the object, which is enough while the design has one timer.
  std::vector<std::int64_t> Ticks() const {
    std::vector<std::int64_t> ticks;
    for (const auto& line : journal.lines) {
      const Entry entry = Parse(line);
      if (entry.member == "Timer") ticks.push_back(entry.ms);
    }
    return ticks;
  }
  FormDesign design = TestDesign();
  SimDesktop desktop;
  RuntimeOn<SimBackend> sim{desktop, WithHostServices({})};
  Runtime& runtime = sim.runtime;
  JournalLines journal;
  Probe probe;
};

TEST_F(SimRuntimeRules, TimersTickAtTheirIntervalAndSettingItRestartsTheWait) {
  Form& form = Start();
  desktop.RunUntil(600);
  EXPECT_EQ(Ticks(), (std::vector<std::int64_t>{250, 500}));
  desktop.RunUntil(650);
  // The tick due at 750 is dropped: 650 + 300 gives 950, then 1250, and the run stops before 1550.
  form.timer("Timer1").SetInterval(300);  // 100 ms into a wait: starts again from 650
  desktop.RunUntil(1300);
  EXPECT_EQ(Ticks(), (std::vector<std::int64_t>{250, 500, 950, 1250}));
  form.timer("Timer1").SetInterval(0);
  desktop.RunUntil(5000);
  EXPECT_EQ(Ticks().size(), 4u) << "interval 0 stops the timer";
}

TEST_F(SimRuntimeRules, AnIntervalSetInsideATickCountsFromThatTick) {
  // The first tick comes at 250 by the design's interval; the new one then gives 1250 and 2250,
  // and 3250 lies past the run.
  probe.on_tick = [](Timer& timer) { timer.SetInterval(1000); };
  Start();
  desktop.RunUntil(2300);
  EXPECT_EQ(Ticks(), (std::vector<std::int64_t>{250, 1250, 2250}));
}

TEST_F(SimRuntimeRules, AHandlerThatUnloadsItsFormRunsOnWithoutEffect) {
  bool reached_end = false;
  probe.on_tick = [&](Timer& timer) {
    Form& form = timer.form();
    form.Unload();
    form.image("Pic", 0).SetLeft(42);
    // Had this restarted the timer, a tick at 260 would follow, and the journal could not close
    // with the two lines at 250 checked below.
    timer.SetInterval(10);
    form.Show();
    reached_end = true;
  };
  Form& form = Start();
  desktop.RunUntilEnded(10000);
  EXPECT_TRUE(reached_end);
  EXPECT_FALSE(form.loaded());
  EXPECT_NE(form.image("Pic", 0).Left(), 42);
  // Asserted, not expected, because the index `size() - 2` would wrap round on a shorter journal.
  ASSERT_GE(journal.lines.size(), 2u);
  EXPECT_EQ(journal.lines[journal.lines.size() - 2], "250 probe Unload");
  EXPECT_EQ(journal.lines.back(), "250 app End");
  EXPECT_EQ(desktop.FindWindow("probe"), 0) << "the window went with the unload";
}

TEST_F(SimRuntimeRules, TheProgramEndsOnlyWhenMainHasReturnedAndNoFormIsLoaded) {
  runtime.RunMain([&] {
    Form& form = runtime.Load(design, probe);
    form.Unload();
    EXPECT_FALSE(runtime.delivery().ended()) << "Main is still running";
  });
  EXPECT_TRUE(runtime.delivery().ended());
}

TEST_F(SimRuntimeRules, StretchOffTakesThePicturesSizeStretchOnKeepsTheControls) {
  Form& form = Start();
  const Picture picture(Picture::Source::kFile, "/x.ico",
                        std::make_shared<PictureData>(PictureData{20, 10, {}}));
  // At 15 twips a pixel the 20 x 10 picture measures 300 x 150, which the unstretched image takes
  // over.
  form.image("Pic", 0).SetPicture(picture);
  form.image("Pic", 1).SetPicture(picture);
  EXPECT_EQ(form.image("Pic", 0).Width(), 300);
  EXPECT_EQ(form.image("Pic", 0).Height(), 150);
  EXPECT_EQ(form.image("Pic", 1).Width(), 900);
  EXPECT_EQ(form.image("Pic", 1).Height(), 700);
}

TEST_F(SimRuntimeRules, FocusOnAHiddenFormIsARuntimeErrorThatEndsTheProgram) {
  runtime.RunMain([&] {
    Form& form = runtime.Load(design, probe);
    // The form is loaded but never shown, which is what makes this call fail.
    form.picture_box("Box").SetFocus();
  });
  EXPECT_TRUE(runtime.delivery().ended());
  EXPECT_EQ(journal.lines[journal.lines.size() - 2],
            "0 app Error 5 \"Invalid procedure call or argument\"");
}

TEST_F(SimRuntimeRules, KeysReachOnlyFormsThatPreviewThem) {
  probe.on_click = [] {};
  Start();
  // The design sets key_preview to false, so this key must leave no KeyDown line.
  desktop.Apply({SimInput::Kind::kKey, 0, 0, 65});
  for (const auto& line : journal.lines) EXPECT_EQ(line.find("KeyDown"), std::string::npos);
  // The click shows that the form does receive input, so the absent KeyDown is not just a form cut
  // off from the desktop.
  desktop.Apply({SimInput::Kind::kClick});
  EXPECT_EQ(journal.lines.back(), "0 probe Click");
}

TEST(SimRandom, RepeatsForOneSeedAndStaysInTheUnitInterval) {
  // Each call builds its own desktop and runtime, so nothing but the seed carries over between two
  // sequences.
  auto draws = [](std::uint32_t seed) {
    SimDesktop desktop;
    RuntimeOn<SimBackend> sim(desktop, WithHostServices({.seed = seed}));
    Runtime& runtime = sim.runtime;
    std::vector<float> values;
    for (int i = 0; i < 1000; ++i) values.push_back(runtime.Rnd());
    return values;
  };
  const auto a = draws(7);
  EXPECT_EQ(a, draws(7));
  EXPECT_NE(a, draws(8));
  for (const float value : a) {
    EXPECT_GE(value, 0.0f);
    EXPECT_LT(value, 1.0f);
  }
}

}  // namespace
}  // namespace quelmora::testing
