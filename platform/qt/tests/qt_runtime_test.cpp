// The Qt runtime's own behaviours, on Qt's offscreen platform.
#include "platform/delivery.h"
#include "platform/model/frame_layout.h"
#include "platform/qt/qt_backend.h"
#include "platform/runtime_on.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/contract/probe_form.h"

namespace quelmora::qt {
namespace {

// Tests the Qt backend by clicking, typing and grabbing pixels on live windows, then comparing the
// widgets with the form model, the probe's counters and the journal. One fixture shows a probe
// form with two pictures, the other a folder list and a file list over real files; both load their
// form inside RunMain, which leaves the runtime alive because a form is loaded when it returns.
// main sets up a 96 dpi screen before creating the application, so a pixel is 15 twips throughout.
// Files go to temporary folders under one parent named by the process id, which main removes at
// the end.
std::string TempFolder(const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("quelmora-qt-test-" + std::to_string(::getpid())) / name;
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  return folder.string();
}

using testing::Probe;
using testing::ProbeDesign;

// A red 20 x 10 picture.
Picture RedPicture() {
  auto data = std::make_shared<PictureData>();
  data->width = 20;
  data->height = 10;
  // One value for each pixel, 20 * 10 = 200, as opaque red.
  data->argb.assign(200, 0xFFFF0000u);
  return Picture(Picture::Source::kFile, "/red.png", data);
}

class QtRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is set before RunMain so that the lines from loading and showing the form are
    // collected too.
    runtime.delivery().journal().set_sink(&journal);
    runtime.RunMain([&] {
      form = &runtime.Load(design, probe);
      form->Show();
    });
    // The title has to match the caption that ProbeDesign gives the form; the clicks and grabs of
    // the tests go to this window.
    window = FindWindow("probe");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }
  static QWidget* FindWindow(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowTitle() == title && widget->isVisible()) return widget;
    }
    return nullptr;
  }
  // Compares what follows the first space of a line, so the text before it need not be known. In a
  // line without a space, find gives npos, and npos + 1 wraps to 0, so the whole line is compared.
  bool Journaled(const std::string& tail) const {
    for (const auto& line : journal.lines) {
      if (line.substr(line.find(' ') + 1) == tail) return true;
    }
    return false;
  }

  FormDesign design = ProbeDesign();
  RuntimeOn<QtBackend> qt{
      QtBackend::Options{.command_line = "", .settings_folder = TempFolder("config")}};
  // Refers into qt, so it has to be declared after it.
  Runtime& runtime = qt.runtime;
  JournalLines journal;
  Probe probe;
  Form* form = nullptr;
  QWidget* window = nullptr;
};

TEST_F(QtRuntimeTest, DrawsStretchedAndNaturalSizePictures) {
  const Picture red = RedPicture();
  form->image("Pic", 0).SetPicture(red);
  form->image("Pic", 1).SetPicture(red);
  form->image("Pic", 0).SetVisible(true);
  form->image("Pic", 1).SetVisible(true);
  EXPECT_EQ(form->image("Pic", 0).Width(), 300);  // 20 px at 15 twips a pixel
  EXPECT_EQ(form->image("Pic", 1).Width(), 900);  // kept
  // grab paints the window into a pixmap, so the pixels come from the widget's own painting and
  // not from a screen.
  const QImage shot = window->grab().toImage();
  auto red_at = [&](int x, int y) { return shot.pixelColor(x, y) == QColor(255, 0, 0); };
  EXPECT_TRUE(red_at(0, 0));
  EXPECT_TRUE(red_at(19, 9));
  EXPECT_FALSE(red_at(20, 5)) << "natural size: 20 pixels wide";
  EXPECT_FALSE(red_at(5, 10));
  // The second picture is 900 / 15 = 60 pixels wide and starts at 100, so it covers x from 100 to
  // 159 and 160 is the first pixel outside.
  EXPECT_TRUE(red_at(100, 0)) << "stretched from 100 px";
  EXPECT_TRUE(red_at(159, 39));
  EXPECT_FALSE(red_at(160, 20));
  EXPECT_EQ(shot.pixelColor(50, 150), QColor(0, 0, 0)) << "the form's colour around them";
}

// A 2 x 2 picture of four colours, to see which source pixel lands where.
Picture Quadrants() {
  auto data = std::make_shared<PictureData>();
  data->width = 2;
  data->height = 2;
  // Pixels go row by row: red and green on top, blue and yellow below.
  data->argb = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  return Picture(Picture::Source::kFile, "/quadrants.png", data);
}

TEST_F(QtRuntimeTest, AStretchedPictureFollowsItsSizeAndRepaintsInParts) {
  Image& zoom = form->image("Pic", 1);  // stretched, at 100, 0
  zoom.SetPicture(Quadrants());
  zoom.SetVisible(true);
  const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);
  // Shrinking reuses the scaled pixels' room; growing past it makes more.
  for (const auto& [width, height] : {std::pair{40, 40}, {20, 10}, {60, 30}, {7, 5}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    // The model takes twips, so 40 pixels are set as 40 * 15 = 600.
    zoom.SetWidth(static_cast<float>(width * 15));
    zoom.SetHeight(static_cast<float>(height * 15));
    const QImage shot = window->grab().toImage();
    // The four corners must keep the four source colours at any size, which shows that the whole
    // picture is scaled and none of it cut off.
    EXPECT_EQ(shot.pixelColor(100, 0), red);
    EXPECT_EQ(shot.pixelColor(100 + width - 1, 0), green);
    EXPECT_EQ(shot.pixelColor(100, height - 1), blue);
    EXPECT_EQ(shot.pixelColor(100 + width - 1, height - 1), yellow);
    EXPECT_EQ(shot.pixelColor(100 + width, 0), QColor(0, 0, 0)) << "nothing past its width";
    EXPECT_EQ(shot.pixelColor(100, height), QColor(0, 0, 0)) << "nothing below it";

    // A repaint of a part that cuts through the picture draws that part as
    // the whole repaint does.
    const QRect part(100 + width / 2 - 1, height / 3, width, height);
    QImage piece(part.size(), QImage::Format_ARGB32_Premultiplied);
    // Magenta occurs in neither the picture nor the form, so a pixel the partial repaint leaves
    // out makes the comparison fail.
    piece.fill(Qt::magenta);
    window->render(&piece, QPoint(), QRegion(part));
    // Images in different formats do not compare equal, so the copy is converted to the format of
    // the piece.
    EXPECT_EQ(piece, shot.copy(part).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
}

TEST_F(QtRuntimeTest, AClickOnAPictureIsNotAClickOnTheForm) {
  form->image("Pic", 0).SetPicture(RedPicture());
  form->image("Pic", 0).SetVisible(true);
  // The picture lies at 0, 0 and is 20 x 10 pixels, so 5, 5 is inside it and 150, 150 is on the
  // bare form.
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(probe.clicks, 0);
  EXPECT_TRUE(Journaled("probe.Pic(0) Click"));
  form->image("Pic", 0).SetVisible(false);
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(probe.clicks, 1) << "a hidden picture is not there";
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(150, 150));
  EXPECT_EQ(probe.clicks, 2);
}

TEST_F(QtRuntimeTest, AHandlerThatUnloadsItsFormRunsOnWithoutEffect) {
  bool reached_end = false;
  probe.on_click = [&] {
    // The handler is still running when its form goes. The runtime keeps the unloaded Form object,
    // so the calls after this reach a valid object but must change nothing.
    form->Unload();
    form->image("Pic", 0).SetLeft(99);
    form->Show();
    reached_end = true;
  };
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(150, 150));
  EXPECT_TRUE(reached_end);
  EXPECT_FALSE(window->isVisible());
  EXPECT_NE(form->image("Pic", 0).Left(), 99);
  // Once the handler has returned, no form is loaded and main is long done, so the runtime ends by
  // itself.
  EXPECT_TRUE(runtime.delivery().ended());
}

// A folder list and a file list over a folder of icons.
class QtListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.ico", "b.ico", "c.ico"}) std::ofstream(folder + "/" + name) << "x";
    // The byte 0xFF cannot occur in UTF-8, so turning this name into a QString loses it.
    std::filesystem::create_directory(folder + "/d\xff");  // a name that is not UTF-8
    design.controls = {
        {.kind = ControlKind::kDirList, .name = "Dir1", .width = 1500, .height = 1500},
        {.kind = ControlKind::kFileList,
         .name = "File1",
         .left = 1500,
         .width = 1500,
         .height = 1500,
         .pattern = "*.ico"},
    };
    runtime.RunMain([&] {
      form = &runtime.Load(design, probe);
      form->Show();
      // The paths are set after the form is shown, so the lists on the screen have to follow a
      // change of the model.
      form->dir_list("Dir1").SetPath(folder);
      form->file_list("File1").SetPath(folder);
    });
  }
  std::string folder = TempFolder("lists");
  FormDesign design = ProbeDesign();
  RuntimeOn<QtBackend> qt{
      QtBackend::Options{.command_line = "", .settings_folder = TempFolder("lists-config")}};
  Runtime& runtime = qt.runtime;
  Probe probe;
  Form* form = nullptr;
};

TEST_F(QtListsTest, APickMovesTheSelectionAndKeepsTheEntries) {
  QListWidget* files = nullptr;
  // The file list is known by its contents: three entries with a.ico first, which the folder list
  // does not have.
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* list = qobject_cast<QListWidget*>(widget);
    if (list != nullptr && list->count() == 3 && list->item(0)->text() == "a.ico") files = list;
  }
  ASSERT_NE(files, nullptr);
  // The marker is kept in the list item itself, so it is lost if picking an entry clears and
  // refills the list.
  files->item(0)->setData(Qt::UserRole + 1, "marker");
  files->setFocus();
  // No row is current at first, so the first Down goes to row 0 and the second to row 1.
  QTest::keyClick(files, Qt::Key_Down);
  QTest::keyClick(files, Qt::Key_Down);
  EXPECT_EQ(form->file_list("File1").ListIndex(), 1);
  EXPECT_EQ(files->currentRow(), 1);
  EXPECT_EQ(files->item(0)->data(Qt::UserRole + 1).toString(), "marker")
      << "the list was rebuilt for a pick";
}

TEST_F(QtListsTest, AFolderWhoseNameIsNotUtf8Opens) {
  QListWidget* folders = nullptr;
  int row = -1;
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* list = qobject_cast<QListWidget*>(widget);
    for (int i = 0; list != nullptr && i < list->count(); ++i) {
      // Qt decodes the bad byte as U+FFFD, whose UTF-8 bytes are EF BF BD. Only the end of the
      // text is compared.
      if (list->item(i)->text().endsWith(QString::fromUtf8("d\xEF\xBF\xBD"))) {
        folders = list;
        row = i;
      }
    }
  }
  ASSERT_NE(folders, nullptr) << "shown with a replacement character";
  // Emits the signal that Qt sends for a double click or Enter on an entry.
  emit folders->itemActivated(folders->item(row));
  // The path must hold the original byte 0xFF, which cannot be recovered from the text shown.
  EXPECT_EQ(form->dir_list("Dir1").Path(), folder + "/d\xff");
}

}  // namespace

}  // namespace quelmora::qt

int main(int argc, char** argv) {
  // One 800 x 600 screen.
  const std::string screens = quelmora::qt::TempFolder("screens") + "/screens.json";
  std::ofstream(screens) << R"({"screens": [
      {"name": "primary", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96,
       "logicalBaseDpi": 96, "dpr": 1}]})";
  // Must come before QApplication is constructed, and after the file is written, since Qt reads
  // both then.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  // The form with an error code does not throw, so a failed clean-up cannot change the test
  // status.
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("quelmora-qt-test-" + std::to_string(::getpid())),
      ignored);
  return status;
}
