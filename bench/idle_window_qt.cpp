// quelmora-idle-window: the baseline for the desktop benchmark. A black,
// full-screen Qt window that does nothing and ends on the first key, click
// or pointer move: what any Qt full-screen program costs.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

class IdleWindow : public QWidget {
 public:
  IdleWindow() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint) {
    setWindowTitle("quelmora-idle-window");
    setStyleSheet("background: black");
    setCursor(Qt::BlankCursor);
    setMouseTracking(true);
  }

 protected:
  void keyPressEvent(QKeyEvent*) override { QApplication::quit(); }
  void mousePressEvent(QMouseEvent*) override { QApplication::quit(); }
  void mouseMoveEvent(QMouseEvent*) override { QApplication::quit(); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  IdleWindow window;
  window.setGeometry(QGuiApplication::primaryScreen()->geometry());
  window.show();
  window.grabKeyboard();
  window.grabMouse();
  return app.exec();
}
