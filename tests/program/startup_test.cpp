// The switch table, the instance guard and the saver's launch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

enum class Mode { kSaver, kSettings, kNothing };

// One row of the table: `name` becomes part of the test's name, `command_line` is what the program
// is started with.
struct SwitchCase {
  const char* name;
  const char* command_line;
  Mode mode;
  // GoogleTest finds this by argument-dependent lookup and prints the command line for a failing
  // row in place of the struct's raw bytes.
  friend void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << '"' << c.command_line << '"';
  }
};

// Judges the mode from the journal, not from the program's state: a loaded saver form means the
// saver, and a DoEvents call without one means the settings dialog. The saver is tested first, so
// a run with both entries counts as the saver.
Mode ModeOf(const SimProgram& program) {
  if (!program.Find("quelmora", "Load").empty()) return Mode::kSaver;
  if (!program.Find("app", "DoEvents").empty()) return Mode::kSettings;
  return Mode::kNothing;
}

class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, ChooseTheMode) {
  SimRun run{GetParam().command_line};
  run.program.Start();
  EXPECT_EQ(ModeOf(run.program), GetParam().mode);
  // The setting is read whatever the switch.
  EXPECT_TRUE(run.program.Has(R"(settings GetSetting "Velmarin" "quelmora" "saverimage" "1")"));
  // Only the saver sets the flag; the settings and the do-nothing modes both leave it at kFalse.
  EXPECT_EQ(run.program.s().saver_mode, GetParam().mode == Mode::kSaver ? kTrue : kFalse);
  if (GetParam().mode == Mode::kNothing) {
    EXPECT_TRUE(run.program.runtime.delivery().ended());
    EXPECT_TRUE(run.program.runtime.delivery().LoadedForms().empty());
  }
}

// The rows fix how a command line is read: leading spaces are skipped but a tab is not, a blank
// line means settings, and after the slash one letter decides in either case. So "/config" acts as
// "/c" and "/saver 99" as "/s", while "s" and "-s" do nothing. Names must be unique and made of
// letters, digits or underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(
    Table, Switches,
    ::testing::Values(
        SwitchCase{"Empty", "", Mode::kSettings}, SwitchCase{"OnlySpaces", "   ", Mode::kSettings},
        SwitchCase{"SettingsWithHandle", "/c:1234", Mode::kSettings},
        SwitchCase{"SettingsUpper", "/C", Mode::kSettings},
        SwitchCase{"SettingsLonger", "/config", Mode::kSettings},
        SwitchCase{"Saver", "/s", Mode::kSaver}, SwitchCase{"SaverUpper", "/S", Mode::kSaver},
        SwitchCase{"SaverAfterSpaces", "   /s", Mode::kSaver},
        SwitchCase{"SaverLonger", "/saver 99", Mode::kSaver},
        SwitchCase{"PreviewWithHandle", "/p 1234", Mode::kNothing},
        SwitchCase{"PreviewUpper", "/P", Mode::kNothing},
        SwitchCase{"OtherLetter", "/x", Mode::kNothing},
        SwitchCase{"LetterWithoutSlash", "s", Mode::kNothing},
        SwitchCase{"MinusSign", "-s", Mode::kNothing}, SwitchCase{"LoneSlash", "/", Mode::kNothing},
        SwitchCase{"TabBeforeSwitch", "\t/s", Mode::kNothing}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(InstanceGuard, AnotherWindowEndsTheProgramBeforeItReadsAnything) {
  for (const char* title : {"quelmora", "c_mesg"}) {
    // A new desktop for each title, so each window is tried with the other absent.
    SimDesktop desktop;
    desktop.AddForeignWindow(title);
    SimProgram program(desktop, "/s");
    program.Start();
    EXPECT_TRUE(program.runtime.delivery().ended()) << title;
    // Both windows are looked for, in order, then nothing else happens.
    ASSERT_EQ(program.journal.lines.size(), 4u) << title;
    // rfind with position 0 is a prefix test: the title must come first, and the arguments after
    // it are left open.
    EXPECT_EQ(Parse(program.journal.lines[1]).values.rfind("\"quelmora\"", 0), 0u);
    EXPECT_EQ(Parse(program.journal.lines[2]).values.rfind("\"c_mesg\"", 0), 0u);
    EXPECT_EQ(program.journal.lines[3], "0 app End");
    // Still empty because the guard ended the program before the setting was read.
    EXPECT_TRUE(program.s().image_path.empty());
  }
}

TEST(InstanceGuard, ASecondCopyBesideARunningSaverEndsAtOnce) {
  SimDesktop desktop;
  SimProgram first(desktop, "/s");
  first.Start();
  desktop.RunUntil(3000);
  for (const char* command_line : {"/s", "/c", ""}) {
    // Shares the desktop with `first`, whose window the guard finds. Even the settings switches
    // are turned away, and each copy is destroyed before the next is built.
    SimProgram second(desktop, command_line);
    second.Start();
    EXPECT_TRUE(second.runtime.delivery().ended()) << command_line;
    EXPECT_TRUE(second.Find("quelmora", "Load").empty()) << command_line;
  }
  // The first goes on, and once it has ended the next copy starts.
  desktop.RunUntil(6000);
  EXPECT_NE(first.saver_form(), nullptr);
  // The key closes the running saver; `first` is still in scope, so the third copy can start only
  // because the ended program no longer holds its window.
  desktop.Apply({SimInput::Kind::kKey, 0, 0, 32});
  EXPECT_TRUE(first.runtime.delivery().ended());
  SimProgram third(desktop, "/s");
  third.Start();
  EXPECT_NE(third.saver_form(), nullptr);
}

TEST(InstanceGuard, TheProgramsOwnHiddenWindowsDoNotCount) {
  // Two forms' worth of hidden windows exist only after the guard has run.
  SimRun run{"/s"};
  run.program.Start();
  EXPECT_TRUE(run.program.Has(R"(user32 FindWindowA "quelmora" 0)"));
  // The title can be found by now, so a guard that ran after the forms were made would have
  // stopped the program on its own window.
  EXPECT_NE(run.desktop.FindWindow("quelmora"), 0);
}

TEST(Settings, AStoredPathIsHandedToThePictureLoader) {
  // An empty text and " 1" are paths too; neither loads, so the built-in picture shows.
  for (const char* stored : {"", " 1", "01", "/nowhere/pic.ico"}) {
    SimRun run{"/s"};
    // Stored before Start, which reads the setting.
    run.program.runtime.SaveSetting("Velmarin", "quelmora", "saverimage", stored);
    run.program.Start();
    // The text must arrive unaltered: " 1" keeps its space and "01" its zero.
    EXPECT_EQ(run.program.s().image_path, stored);
    // Exactly one attempt: a path that fails is not tried again during the start.
    EXPECT_EQ(run.program.Find("app", "LoadPicture").size(), 1u) << '"' << stored << '"';
    EXPECT_TRUE(run.program.Has("quelmora.Image1(9) Picture builtin"));
  }
}

// Counts what the program asks of the file system.
class CountingFiles final : public FileSystem {
 public:
  // Not counted, since it answers with a constant and asks nothing of a drive.
  char Separator() const override { return '/'; }
  std::vector<Drive> Drives() override {
    ++asked;
    return {{"/", ""}};
  }
  std::string CurrentFolder() override {
    ++asked;
    return "/";
  }
  bool CanEnter(const std::string&) override {
    ++asked;
    return true;
  }
  FolderListing List(const std::string&) override {
    ++asked;
    return {};
  }
  int asked = 0;
};

TEST(StartSaver, TouchesNoDriveButTheDialogDoes) {
  // A drive asked for its contents may spin up or ask for a disk: only a
  // form with lists may ask.
  for (const char* command_line : {"/s", "/c"}) {
    // Shared with the backend's options, so the count can still be read here after the run.
    const auto files = std::make_shared<CountingFiles>();
    SimRun run{command_line, {}, {.files = files}};
    run.program.Start();
    // Ticks are run as well as the start, so a file access made later by the saver's timer would
    // also be counted. RunTicks returns early when no timer is due.
    run.program.RunTicks(20);
    // Made a std::string because comparing two char pointers would compare addresses.
    if (std::string(command_line) == "/s") {
      EXPECT_EQ(files->asked, 0) << command_line;
    } else {
      EXPECT_GT(files->asked, 0) << command_line;
    }
  }
}

TEST(StartSaver, RunsItsStepsInOrderAfterTheLoadHandler) {
  SimRun run{"/s"};
  run.program.Start();
  std::vector<std::string> steps;
  for (const std::string& line : run.program.journal.lines) {
    const Entry entry = Parse(line);
    if (entry.object.rfind("quelmora.Image1", 0) == 0) continue;  // Form_Load's pictures
    // FindWindowA is left out because it belongs to the instance guard, which runs before the form
    // is loaded.
    if (entry.object == "quelmora" || entry.object == "quelmora.Picfocus" ||
        (entry.object == "user32" && entry.member != "FindWindowA")) {
      // Cuts off the time, so "0 quelmora Load" is kept as "quelmora Load".
      steps.push_back(line.substr(line.find(' ') + 1));
    }
  }
  // The whole list is compared, so an added, missing or swapped step fails. The focus is set
  // between the first Show and the Hide because a hidden form cannot take it.
  EXPECT_EQ(steps,
            (std::vector<std::string>{
                "quelmora Load", "quelmora.Picfocus Width 30", "quelmora.Picfocus Height 30",
                "quelmora.Picfocus Left -50", "quelmora.Picfocus Top 0", "quelmora Show",
                "quelmora.Picfocus SetFocus", "quelmora Hide", "quelmora MousePointer 99",
                "quelmora MouseIcon blank", "user32 GetCaretPos 0 0", "user32 GetCursorPos 512 384",
                "quelmora Show", "user32 SetWindowPos -1 0 0 0 0 83"}));
  const Form& form = *run.program.saver_form();
  EXPECT_TRUE(form.visible());
  EXPECT_TRUE(form.topmost());
  EXPECT_EQ(form.MousePointer(), 99);
  EXPECT_EQ(form.MouseIcon().source(), Picture::Source::kBlank);
  EXPECT_EQ(run.program.s().stage, 0);
  EXPECT_EQ(run.program.TickTimes(), std::vector<std::int64_t>{}) << "no tick inside Main";
}

}  // namespace
}  // namespace quelmora::testing
