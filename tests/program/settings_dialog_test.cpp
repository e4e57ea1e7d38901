// The settings dialog and its picture browser, on the simulated runtime.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/services/host_services.h"
#include "platform/services/test_pictures.h"
#include "settings/c_mesg.h"
#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

namespace fs = std::filesystem;

// Two drives with folders of icons, and one that is not ready:
//   X = <tmp>/x: F/{b.ico, A.ICO, notes.txt, c.ico.bak}, G/d.ico, broken.ico
//   Y = <tmp>/y: e.ico
//   Z = <tmp>/gone (missing)
class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder for drive Z is deliberately not created; its absence is what makes that drive not
    // ready.
    for (const char* folder : {"/x/F/Sub", "/x/G", "/y"}) fs::create_directories(root + folder);
    for (const char* file : {"/x/F/b.ico", "/x/F/A.ICO", "/x/G/d.ico", "/y/e.ico"}) {
      test_pictures::WritePictureFile(root + file, 32, 32, 0xFF00FF00u, "ico");
    }
    // At 48 pixels this icon is 720 twips wide in the saver, which sets it apart from the 32 pixel
    // icons and the built-in picture, both 480.
    test_pictures::WritePictureFile(root + "/x/F/big.ico", 48, 48, 0xFF0000FFu, "ico");
    std::ofstream(root + "/x/F/notes.txt") << "not an icon";
    std::ofstream(root + "/x/F/c.ico.bak") << "not an icon either";
    // The name passes the icon filter but the content is no picture, so it can be picked from the
    // list and fails only when it is loaded.
    std::ofstream(root + "/x/F/broken.ico") << "damaged";
  }

  // Each call replaces the previous run, and with it the journal, but the settings file is given
  // by path and outlives it. A value stored before Open is therefore there for the dialog to find.
  SimRun& Open(const std::string& command_line = "/c", SimScreen screen = {}) {
    run = std::make_unique<SimRun>(
        command_line, screen,
        SimBackend::Options{
            .settings = SettingsFile(settings_file),
            .drives =
                std::vector<Drive>{{root + "/x", "X"}, {root + "/y", "Y"}, {root + "/gone", "Z"}},
            .start_folder = root + "/x"});
    run->program.Start();
    return *run;
  }
  // The user acts now; what runs waits for nothing but already queued input
  // (a message box is dismissed by an "ok" queued before the act that opens it).
  void User(SimInput::Kind kind, const std::string& target = {}) {
    Queue(kind, target);
    // Running until the present moment delivers the input that is already due without moving the
    // simulated clock forward.
    run->desktop.RunUntil(run->desktop.NowMs());
  }
  // Leaves the input waiting at the current time. Tests use it for acts that open a message box,
  // so that the dismissal is already in the queue when the box appears.
  void Queue(SimInput::Kind kind, const std::string& target = {}) {
    run->desktop.At(run->desktop.NowMs(), {kind, 0, 0, 0, target});
  }
  // A folder is named by its path below `root`, whereas a file is named as it stands in the list
  // and a drive by its label.
  void OpenFolder(const std::string& folder) { User(SimInput::Kind::kFolder, root + folder); }
  void Pick(const std::string& name) { User(SimInput::Kind::kFile, name); }
  void Press(const std::string& button) { User(SimInput::Kind::kButtonClick, button); }
  void SelectDrive(const std::string& name) { User(SimInput::Kind::kDrive, name); }

  // Needs a loaded form, so tests that end the program look at the journal or the settings file
  // afterwards instead.
  Form& dialog() { return *run->program.runtime.delivery().LoadedForms().at(0); }
  const CMesg& code() { return run->program.program.settings(); }
  // Reads the settings file by its path and not through the run, so it also works after the
  // program has ended. An empty optional means that no value is stored, which differs from any
  // stored text.
  std::optional<std::string> Stored() const {
    return SettingsFile(settings_file)->Read("Velmarin", "quelmora", "saverimage");
  }
  void Store(const std::string& value) const {
    SettingsFile(settings_file)->Write("Velmarin", "quelmora", "saverimage", value);
  }
  // Counts the saves journaled by the current run only. Store writes to the file directly and does
  // not add to the count.
  std::size_t Saves() const { return run->program.Find("settings", "SaveSetting").size(); }

  std::string root = TempFolder();
  // Built from `root`, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  std::string settings_file = root + "/Velmarin.conf";
  std::unique_ptr<SimRun> run;
};

// The dialog measures 6630 x 5055 twips and the default screen 15360 x 11520, so Left is (15360 -
// 6630) / 2 = 4365 and Top is (11520 - 5055) / 2 = 3232.5. Rounding to whole twips would lose the
// half.
TEST_F(SettingsDialog, CentresItselfWithHalfTwipsKept) {
  Open();
  EXPECT_TRUE(run->program.Has("c_mesg Left 4365"));
  EXPECT_TRUE(run->program.Has("c_mesg Top 3232.5"));
  EXPECT_EQ(dialog().Top(), 3232.5);
  EXPECT_TRUE(dialog().visible());
  EXPECT_EQ(run->program.s().saver_mode, kFalse);
}

TEST_F(SettingsDialog, OnAScreenSmallerThanItselfItOverhangsBothEdgesEqually) {
  Open("/c", {320, 240, 15});  // 4800 x 3600 twips
  // The same formula goes negative here: (4800 - 6630) / 2 = -915 and (3600 - 5055) / 2 = -727.5.
  // The position is not clamped to the screen's edge.
  EXPECT_EQ(dialog().Left(), -915);
  EXPECT_EQ(dialog().Top(), -727.5);
}

TEST_F(SettingsDialog, OkWithoutAPickWritesNothingWhateverTheSettingHeld) {
  for (const std::optional<std::string>& held :
       {std::optional<std::string>{}, std::optional<std::string>{"1"},
        std::optional<std::string>{"/pictures/old.ico"}}) {
    // Clears what the previous round stored, so that the round without a value really starts with
    // none. Removing a file that does not exist is no error.
    fs::remove(settings_file);
    if (held) Store(*held);
    Open();
    Press("Command1");
    EXPECT_EQ(Saves(), 0u);
    // Comparing optionals also covers the first case: an absent setting must still be absent, not
    // written as an empty text.
    EXPECT_EQ(Stored(), held);
    EXPECT_TRUE(run->program.runtime.delivery().ended());
  }
}

TEST_F(SettingsDialog, OkAfterAPickWritesTheFullPath) {
  Open();
  OpenFolder("/x/F");
  Pick("b.ico");
  EXPECT_EQ(code().picked(), 1);
  EXPECT_EQ(dialog().image("Image1").GetPicture().path(), root + "/x/F/b.ico");
  Press("Command1");
  EXPECT_EQ(Stored(), root + "/x/F/b.ico");
  EXPECT_TRUE(run->program.runtime.delivery().ended());
}

TEST_F(SettingsDialog, ResetWritesOneWithOrWithoutAPick) {
  for (const bool pick : {false, true}) {
    // The stored value already equals what a reset writes, so the value alone would prove nothing;
    // the count of saves shows that the reset wrote it.
    Store("1");
    Open();
    if (pick) {
      OpenFolder("/x/F");
      Pick("b.ico");
    }
    Press("Command2");
    EXPECT_EQ(Saves(), 1u) << pick;
    EXPECT_EQ(Stored(), "1") << pick;
    EXPECT_TRUE(run->program.runtime.delivery().ended());
  }
}

TEST_F(SettingsDialog, ListsOnlyIconsInEitherCaseSortedByName) {
  Open();
  OpenFolder("/x/F");
  // Only the name decides: broken.ico is listed in spite of its content, while c.ico.bak is not,
  // because the pattern must match up to the end of the name. b.ico comes before big.ico since a
  // dot sorts before a letter.
  EXPECT_EQ(dialog().file_list("File1").Entries(),
            (std::vector<std::string>{"A.ICO", "b.ico", "big.ico", "broken.ico"}));
  Pick("notes.txt");
  EXPECT_EQ(code().picked(), 0) << "a file that is not listed cannot be picked";
  const auto& folders = dialog().dir_list("Dir1").Entries();
  // Guards the index below, where size() - 2 would wrap round to a huge number on a shorter list.
  ASSERT_GE(folders.size(), 2u);
  // The list begins with the root, reaches the open folder as the last but one entry, and ends
  // with that folder's only subfolder.
  EXPECT_EQ(folders.front(), "/");
  EXPECT_EQ(folders[folders.size() - 2], root + "/x/F");
  EXPECT_EQ(folders.back(), root + "/x/F/Sub");
}

TEST_F(SettingsDialog, ALaterPickReplacesTheEarlierAndFolderChangesKeepIt) {
  Open();
  OpenFolder("/x/F");
  Pick("b.ico");
  OpenFolder("/x/G");
  Pick("d.ico");
  OpenFolder("/x/F");
  SelectDrive("Y");
  // The path is fixed at the moment of the pick. The dialog has since moved to another folder and
  // another drive, yet d.ico in G is still what it shows and saves.
  EXPECT_EQ(dialog().image("Image1").GetPicture().path(), root + "/x/G/d.ico");
  Press("Command1");
  EXPECT_EQ(Stored(), root + "/x/G/d.ico");
}

TEST_F(SettingsDialog, EachDriveRemembersItsFolder) {
  Open();
  OpenFolder("/x/F");
  SelectDrive("Y");
  // A drive not visited before opens at its own top folder. Going back to X then returns to F, the
  // folder last opened there, and the file list follows the folder list both times.
  EXPECT_EQ(dialog().dir_list("Dir1").Path(), root + "/y");
  EXPECT_EQ(dialog().file_list("File1").Entries(), std::vector<std::string>{"e.ico"});
  SelectDrive("X");
  EXPECT_EQ(dialog().dir_list("Dir1").Path(), root + "/x/F");
  EXPECT_EQ(dialog().file_list("File1").Path(), root + "/x/F");
  EXPECT_EQ(run->program.runtime.delivery().drive_table().current_drive().label, "X");
}

TEST_F(SettingsDialog, ADriveThatIsNotReadyLeavesEverythingAsItWas) {
  Open();
  OpenFolder("/x/F");
  Pick("b.ico");
  // The box is modal: the press while it is open is lost.
  Queue(SimInput::Kind::kDrive, "Z");
  // All three inputs are due at the same time and are delivered in this order: the drive change
  // opens the box, this press meets the open box, and the dismissal closes it. Had the press got
  // through, the reset would have shown up as a save.
  Queue(SimInput::Kind::kButtonClick, "Command2");
  User(SimInput::Kind::kDismiss);
  EXPECT_TRUE(
      run->program.Has(R"(msgbox MsgBox "ドライブが準備されていません。" "ドライブエラー")"));
  EXPECT_EQ(Saves(), 0u);
  Form& form = dialog();
  // The drive list must fall back to the entry for X, or it would name a drive that the folder and
  // file lists do not show.
  EXPECT_EQ(form.drive_list("Drive1").Drive(), (Drive{root + "/x", "X"}.Text()));
  EXPECT_EQ(form.dir_list("Dir1").Path(), root + "/x/F");
  EXPECT_EQ(form.file_list("File1").Path(), root + "/x/F");
  EXPECT_EQ(form.image("Image1").GetPicture().path(), root + "/x/F/b.ico");
  EXPECT_EQ(run->program.s().image_path, root + "/x/F/b.ico");
  EXPECT_EQ(code().picked(), 1);
  Press("Command1");
  EXPECT_EQ(Stored(), root + "/x/F/b.ico");
}

TEST_F(SettingsDialog, AFileThatIsNoPictureIsReportedAndChangesNothing) {
  Open();
  OpenFolder("/x/F");
  Pick("big.ico");
  // The file list is not refreshed by this, so A.ICO can still be picked and fails at loading. The
  // loop thus covers both a damaged file and a missing one.
  fs::remove(root + "/x/F/A.ICO");  // gone since the list was filled
  for (const char* bad : {"broken.ico", "A.ICO"}) {
    Queue(SimInput::Kind::kFile, bad);
    User(SimInput::Kind::kDismiss);
    // Takes the latest box, since the second round finds the box of the first one in the journal
    // as well.
    EXPECT_EQ(run->program.Find("msgbox", "MsgBox").back().values,
              "\"画像を読み込めませんでした。\" \"画像エラー\"");
    EXPECT_EQ(run->program.s().image_path, root + "/x/F/big.ico") << bad;
    EXPECT_EQ(dialog().image("Image1").GetPicture().path(), root + "/x/F/big.ico") << bad;
    EXPECT_EQ(code().picked(), 1);
  }
  EXPECT_TRUE(dialog().loaded());
}

TEST_F(SettingsDialog, ADamagedFirstPickLeavesNothingPicked) {
  Open();
  OpenFolder("/x/F");
  Queue(SimInput::Kind::kFile, "broken.ico");
  User(SimInput::Kind::kDismiss);
  // The count of picks rises only after a picture has loaded. With it still at 0, OK has nothing
  // to save, as in a dialog where nothing was touched.
  EXPECT_EQ(code().picked(), 0);
  EXPECT_TRUE(dialog().image("Image1").GetPicture().empty());
  Press("Command1");
  EXPECT_EQ(Saves(), 0u);
}

TEST_F(SettingsDialog, AStoreThatCannotBeWrittenIsReportedAndTheDialogStays) {
  // Set before Open, which hands the path to the run. As b.ico is a regular file, no folder can be
  // made in its place and each save fails.
  settings_file = root + "/x/F/b.ico/Velmarin.conf";  // under a file: cannot be written
  Open();
  OpenFolder("/x/G");
  Pick("d.ico");
  Queue(SimInput::Kind::kButtonClick, "Command1");
  User(SimInput::Kind::kDismiss);
  EXPECT_EQ(run->program.Find("msgbox", "MsgBox").back().values,
            "\"設定を保存できませんでした。\" \"保存エラー\"");
  EXPECT_TRUE(dialog().loaded());
  Queue(SimInput::Kind::kButtonClick, "Command2");
  User(SimInput::Kind::kDismiss);
  EXPECT_EQ(run->program.Find("msgbox", "MsgBox").size(), 2u);
  EXPECT_TRUE(dialog().loaded());
  // A reset must not drop the chosen path before its own save has succeeded; otherwise a later OK
  // would have lost the pick.
  EXPECT_EQ(run->program.s().image_path, root + "/x/G/d.ico") << "the pick survives a failed reset";
}

TEST_F(SettingsDialog, ClosingByOtherMeansWritesNothing) {
  Store("/pictures/old.ico");
  Open();
  OpenFolder("/x/F");
  Pick("b.ico");
  User(SimInput::Kind::kClose);
  EXPECT_EQ(Saves(), 0u);
  EXPECT_EQ(Stored(), "/pictures/old.ico");
  EXPECT_TRUE(run->program.runtime.delivery().ended());
}

TEST_F(SettingsDialog, ASecondCopyIsRefusedWhileItIsOpen) {
  Open();
  for (const char* command_line : {"/s", "/c"}) {
    // Sharing the desktop is what lets the second program notice the first. It ends during Start
    // without loading a form, whether it was started as the saver or as the dialog.
    SimProgram second(run->desktop, command_line);
    second.Start();
    EXPECT_TRUE(second.runtime.delivery().ended()) << command_line;
    EXPECT_TRUE(second.runtime.delivery().LoadedForms().empty()) << command_line;
  }
  EXPECT_TRUE(dialog().loaded());
}

// File names are bytes: one that is not UTF-8 is listed, picked, saved and
// loaded as the bytes it is; the journal escapes it.
TEST_F(SettingsDialog, ANameThatIsNotUtf8IsPickedSavedAndShown) {
  fs::create_directories(root + "/x/H");
  // The hex escape ends at the dot, which is no hex digit, so the name holds the single byte FF, a
  // value that never occurs in UTF-8.
  const std::string name = "b\xff.ico";
  test_pictures::WritePictureFile(root + "/x/H/utf8.ico", 48, 48, 0xFF00FF00u, "ico");
  fs::rename(root + "/x/H/utf8.ico", root + "/x/H/" + name);  // bytes, as the system has them
  Open();
  OpenFolder("/x/H");
  EXPECT_EQ(dialog().file_list("File1").Entries(), std::vector<std::string>{name});
  Pick(name);
  EXPECT_EQ(dialog().image("Image1").GetPicture().width_px(), 48) << "the preview loaded it";
  Press("Command1");
  EXPECT_EQ(Stored(), root + "/x/H/" + name);
  SimRun saver{"/s", {}, {.settings = SettingsFile(settings_file)}};
  saver.program.Start();
  EXPECT_EQ(saver.program.saver_form()->image("Image1", 1).Width(), 720);
  EXPECT_TRUE(saver.program.Has("app LoadPicture \"" + root + "/x/H/b\\udcff.ico\" 48 48"));
}

TEST_F(SettingsDialog, APickInTheRootFolderHasTwoSeparators) {
  // A temporary folder stands for the root.
  const std::string fake_root = TempFolder();
  // One object serves as both picture reader and file system, so that listing a folder and loading
  // a picture resolve "/" to the same temporary folder.
  const auto files = std::make_shared<RootedFiles>(fake_root);
  test_pictures::WritePictureFile(fake_root + "/root.ico", 16, 16, 0xFFFFFFFFu, "ico");
  run = std::make_unique<SimRun>(
      "/c", SimScreen{},
      SimBackend::Options{
          .pictures = files, .files = files, .settings = SettingsFile(settings_file)});
  run->program.Start();
  EXPECT_EQ(dialog().dir_list("Dir1").Path(), "/") << "the root keeps its separator";
  Pick("root.ico");
  Press("Command1");
  // The path is the folder, a separator and the name. The root folder is itself "/", hence "/" +
  // "/" + "root.ico".
  EXPECT_EQ(Stored(), "//root.ico");
  // The saver opens the path as it was stored.
  SimRun saver{
      "/s", {}, {.pictures = files, .files = files, .settings = SettingsFile(settings_file)}};
  saver.program.Start();
  EXPECT_TRUE(saver.program.Has("quelmora.Image1(1) Picture \"//root.ico\""));
  EXPECT_TRUE(saver.program.Has("app LoadPicture \"//root.ico\" 16 16"));
}

TEST_F(SettingsDialog, ThePickedPictureShowsInTheSaverAtItsNaturalSize) {
  Open();
  OpenFolder("/x/F");
  Pick("big.ico");
  Press("Command1");
  // The settings file is the only link between the two runs; the saver learns of the pick by
  // reading it. The 48 pixel icon then gives 48 * 15 = 720 twips.
  SimRun saver{"/s", {}, {.settings = SettingsFile(settings_file)}};
  saver.program.Start();
  EXPECT_EQ(saver.program.saver_form()->image("Image1", 1).Width(), 720);
  EXPECT_EQ(saver.program.saver_form()->image("Image1", 1).GetPicture().path(),
            root + "/x/F/big.ico");
}

TEST(DriveTable, KnowsTheDriveOfAPathAndEachDrivesFolder) {
  const auto files = host::FileSystemOfHost();
  DriveTable table(*files, {{"/", "system"}, {"/media/u/USB STICK", "USB"}}, "/tmp");
  // Both "/" and the stick's folder contain this path; the deeper one wins. The next case shares
  // the characters of the stick's folder but not the whole folder name, so it falls to the system
  // drive.
  EXPECT_EQ(table.DriveOf("/media/u/USB STICK/icons")->label, "USB");
  EXPECT_EQ(table.DriveOf("/media/u/USB STICKER")->label, "system") << "a name, not a prefix";
  EXPECT_EQ(table.DriveOf("/media/u/USB STICK [USB]")->label, "USB") << "an entry's text";
  EXPECT_EQ(table.current_folder(), "/tmp");
  EXPECT_THROW(table.ChDrive("/media/u/USB STICK [USB]"), RuntimeError) << "not mounted here";
  EXPECT_THROW(table.ChDir("/no/such/folder"), RuntimeError);
  table.ChDir("/");
  EXPECT_EQ(table.current_folder(), "/");
}

TEST(FilePattern, MatchesLettersInEitherCase) {
  EXPECT_TRUE(MatchesPattern("a.ico", "*.ico"));
  EXPECT_TRUE(MatchesPattern("星.ICO", "*.ico"));
  // A star also matches nothing at all, whereas a dot stands only for itself, which is why "aico"
  // fails below.
  EXPECT_TRUE(MatchesPattern(".ico", "*.ico"));
  EXPECT_FALSE(MatchesPattern("a.ico.bak", "*.ico"));
  EXPECT_FALSE(MatchesPattern("aico", "*.ico"));
  EXPECT_TRUE(MatchesPattern("ab.ico", "a?.ico"));
}

}  // namespace
}  // namespace quelmora::testing
