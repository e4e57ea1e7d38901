#include "platform/qt/qt_runtime.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_form_view.h"
#include "platform/qt/qt_text.h"

namespace quelmora::qt {

QtRuntime::QtRuntime(Options options)
    : options_(std::move(options)),
      locks_(options_.lock_folders, options_.lock_scope),
      settings_(posix::IniFileStore::InFolder(options_.settings_folder)) {
  clock_.start();
  if (options_.host) {
    auto resized = [followers = host_followers_] {
      for (QtFormView* view : *followers) view->HostResized();
    };
    host_ =
        HostWindow::Open(options_.host->window, {.resized = resized, .gone = [this] { Quit(); }});
  }
}

QtRuntime::~QtRuntime() = default;

void QtRuntime::PrepareApplication() {
  // With scaling on, a 120-dpi desktop would give 1.25 device pixels per Qt
  // pixel: the pointer would move unseen and positions would be off. Twips
  // per pixel carry the density instead (1440 / dpi), and fonts in points
  // follow the logical dpi by themselves.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                           "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_DEVICE_PIXEL_RATIO"}) {
    qunsetenv(name);
  }
}

std::string QtRuntime::DefaultSettingsFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  return QDir::homePath().toStdString() + "/.config";
}

double QtRuntime::TwipsPerPixel() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
  return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

int QtRuntime::ScreenWidthPixels() const {
  if (host_) return host_->size().width();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

int QtRuntime::ScreenHeightPixels() const {
  if (host_) return host_->size().height();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

float QtRuntime::NextRandom() {
  // 24 random bits: every value a float holds in [0, 1), never 1 itself.
  return static_cast<float>(QRandomGenerator::global()->generate() >> 8) * (1.0f / 16777216.0f);
}

void QtRuntime::ProcessPendingEvents() { QCoreApplication::processEvents(); }

std::unique_ptr<FormView> QtRuntime::CreateView(Form& form) {
  return std::make_unique<QtFormView>(*this, form);
}

WindowHandle QtRuntime::FindTopLevelWindow(std::string_view title) {
  if (hosted()) return 0;  // copies side by side, one per daemon window
  return locks_.Exists(title) ? 1 : 0;
}

void QtRuntime::TrackPointer(bool from_events) {
  if (from_events && !pointer_from_events_) NotePointer(QCursor::pos());
  pointer_from_events_ = from_events;
}

Point QtRuntime::CursorPosition() {
  // Hosted, the pointer is the daemon's business: it never moves for us.
  if (pointer_from_events_ || hosted()) return pointer_;
  const QPoint at = QCursor::pos();
  return {at.x(), at.y()};
}

void QtRuntime::ShowRuntimeError(const RuntimeError& error) {
  std::fprintf(stderr, "quelmora: runtime error %d: %s\n", static_cast<int>(error.code()),
               error.what());
  exit_code_ = 1;
  if (QGuiApplication::platformName() == "offscreen") return;  // nobody to read a box
  QMessageBox box(QMessageBox::Critical, "quelmora",
                  QString("Run-time error '%1':\n\n%2")
                      .arg(static_cast<int>(error.code()))
                      .arg(QString::fromUtf8(error.what())),
                  QMessageBox::Ok);
  box.exec();
}

void QtRuntime::ShowMessageBox(std::string_view text, std::string_view title) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(title), ToQString(text), QMessageBox::Ok);
  box.exec();
}

void QtRuntime::Quit() {
  // Leave the event loop once the current event is handled.
  QTimer::singleShot(0, [code = exit_code_] { QCoreApplication::exit(code); });
}

}  // namespace quelmora::qt
