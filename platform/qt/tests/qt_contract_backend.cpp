// The runtime contract suite on the Qt runtime, on Qt's offscreen platform
// with one 800 x 600 screen at 120 dpi (12 twips a pixel, as a desktop at
// 125 % has). Input goes to the real widgets.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <QWidget>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/xdisplay/display_titles.h"
#include "platform/xdisplay/tests/xvfb.h"
#include "tests/contract/contract_backend.h"

namespace quelmora::contract {
namespace {

// Runs the shared contract tests against the Qt runtime by driving its widgets with QTest events.
// main starts an X server for the window titles, describes the offscreen screen in a file, and
// only then creates the QApplication and runs the tests. They get a QtContractBackend from
// MakeContractBackend; its NewRuntime reads titles_server, so main has to set that pointer first.
// Waiting in RunUntil is bounded by this limit of 20 seconds.
constexpr qint64 kLimitMs = 20'000;

// Where the programs' window titles are shared (the windows themselves are
// on the offscreen platform).
x11::testing::Xvfb* titles_server = nullptr;

// Finds the form's window by its title among the visible top-level widgets. The result is null
// while the form is hidden, and the first match wins if two windows share a caption.
QWidget* WindowOf(const Form& form) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle().toStdString() == form.design().caption) {
      return widget;
    }
  }
  return nullptr;
}

Qt::Key QtKeyOf(int key_code) {
  if (key_code == 27) return Qt::Key_Escape;
  // Letters are counted from 'A', so key code 67 ('C') gives Key_A + 2, which is Key_C.
  return static_cast<Qt::Key>(Qt::Key_A + (key_code - 'A'));
}

class QtContractBackend final : public ContractBackend {
 public:
  std::unique_ptr<Runtime> NewRuntime(const std::string& folder) override {
    std::string error;
    auto titles = x11::DisplayTitles::Open(titles_server->display(), error);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_NE(titles, nullptr) << error;
    return std::make_unique<Runtime>(std::make_unique<qt::QtBackend>(qt::QtBackend::Options{
        .command_line = "", .settings_folder = folder, .titles = std::move(titles)}));
  }
  // 1440 twips an inch divided by 120 dots an inch.
  double ScreenTwipsPerPixel() const override { return 12; }
  Point ScreenPixels() const override { return {800, 600}; }
  bool RunUntil(Runtime&, const std::function<bool()>& done) override {
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before the first wait, so one that already holds returns at once.
    // qWait runs the event loop, which lets timers and posted events make progress between tests.
    while (!done()) {
      if (waited.elapsed() > kLimitMs) return false;
      QTest::qWait(1);
    }
    return true;
  }
  bool Has(Feature) const override { return true; }
  void ClickWith(Runtime&, Form& form, Point pixel, Button button) override {
    QWidget* window = WindowOf(form);
    ASSERT_NE(window, nullptr);
    // A failed ASSERT leaves only this method; the calling test goes on with its next statement.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::mouseClick(window,
                      button == Button::kLeft    ? Qt::LeftButton
                      : button == Button::kRight ? Qt::RightButton
                                                 : Qt::MiddleButton,
                      {}, QPoint(pixel.x, pixel.y));
  }
  // The position is in screen pixels, while ClickWith takes one relative to the window.
  void MovePointer(Runtime&, Point at) override { QCursor::setPos(at.x, at.y); }
  std::vector<std::string> ShownRows(Form& form, const Control& list) override {
    std::vector<std::string> rows;
    const auto* widget = qobject_cast<QListWidget*>(qt::QtBackend::WidgetOf(form, list));
    // A control without a list widget gives no rows, the same result as an empty list.
    if (widget == nullptr) return rows;
    for (int i = 0; i < widget->count(); ++i) rows.push_back(widget->item(i)->text().toStdString());
    return rows;
  }
  void ClickRow(Runtime&, Form& form, const Control& list, int row) override {
    auto* widget = qobject_cast<QListWidget*>(qt::QtBackend::WidgetOf(form, list));
    ASSERT_NE(widget, nullptr);
    ASSERT_LT(row, widget->count());
    // An item view gets its mouse events on the viewport, and visualItemRect uses the viewport's
    // coordinates too.
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {},
                      widget->visualItemRect(widget->item(row)).center());
  }
  void PressKey(Runtime&, Form& form, int key_code) override {
    QWidget* window = WindowOf(form);
    ASSERT_NE(window, nullptr);
    QWidget* focused = QApplication::focusWidget();
    // The key goes to the focused widget, as typing would, and to the form's window when nothing
    // has the focus.
    QTest::keyClick(focused != nullptr ? focused : window, QtKeyOf(key_code));
  }
  void Close(Runtime&, Form& form) override {
    QWidget* window = WindowOf(form);
    ASSERT_NE(window, nullptr);
    // close() sends a close event first, so the window can react as it does when the user closes
    // it.
    window->close();
  }
};

}  // namespace

std::unique_ptr<ContractBackend> MakeContractBackend() {
  return std::make_unique<QtContractBackend>();
}

}  // namespace quelmora::contract

int main(int argc, char** argv) {
  // Declared first so that it outlives the application and every test. It serves only the titles,
  // so its size need not match the 800 x 600 screen.
  quelmora::x11::testing::Xvfb xvfb(640, 480);
  if (!xvfb.started()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  quelmora::contract::titles_server = &xvfb;
  // One 800 x 600 screen at 120 dpi.
  const std::filesystem::path screens = std::filesystem::temp_directory_path() /
                                        ("quelmora-contract-screens-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the file is complete before Qt
  // reads it. The process id in its name keeps simultaneous runs apart.
  std::ofstream(screens) << R"({"screens": [
      {"name": "primary", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 120,
       "logicalBaseDpi": 96, "dpr": 1}]})";
  // Qt picks its platform while the QApplication is constructed, so the variable must be set
  // before that.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());
  quelmora::qt::QtBackend::PrepareApplication();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::filesystem::remove(screens);
  return status;
}
