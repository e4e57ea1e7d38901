#include "platform/qt/qt_backend.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdlib>

#include "platform/delivery.h"
#include "platform/qt/qt_form_view.h"
#include "platform/qt/qt_text.h"

namespace quelmora::qt {

QtBackend::QtBackend(Options options)
    : options_(std::move(options)),
      settings_(posix::IniFileStore::InFolder(options_.settings_folder)) {
  clock_.start();
}

QtBackend::~QtBackend() = default;

void QtBackend::PrepareApplication() {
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

double QtBackend::TwipsPerPixel() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return TwipsPerPixelAt(screen != nullptr ? screen->logicalDotsPerInch() : 0);
}

int QtBackend::ScreenWidthPixels() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

int QtBackend::ScreenHeightPixels() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

Monitors QtBackend::ScreenMonitors() {
  Monitors monitors;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen == primary) monitors.primary = monitors.rects.size();
    const QRect rect = screen->geometry();
    monitors.rects.push_back({rect.x(), rect.y(), rect.width(), rect.height()});
  }
  if (monitors.rects.empty()) monitors.rects.push_back({0, 0, 0, 0});
  return monitors;
}

std::uint32_t QtBackend::RandomSeed() { return QRandomGenerator::system()->generate(); }

void QtBackend::ProcessPendingEvents() { QCoreApplication::processEvents(); }

std::unique_ptr<FormView> QtBackend::CreateView(Form& form) {
  return std::make_unique<QtFormView>(*this, form);
}

WindowHandle QtBackend::FindTopLevelWindow(std::string_view title) {
  return Titles() != nullptr && Titles()->Exists(title) ? 1 : 0;
}

void QtBackend::StartTimer(Timer& timer) {
  auto ticking = std::make_unique<QTimer>();
  ticking->setTimerType(Qt::PreciseTimer);
  QObject::connect(ticking.get(), &QTimer::timeout,
                   [this, &timer] { delivery().DeliverTick(timer); });
  timers_[&timer] = std::move(ticking);
  RestartTimer(timer);
}

void QtBackend::RestartTimer(Timer& timer) {
  QTimer& ticking = *timers_.at(&timer);
  if (timer.Interval() > 0) {
    ticking.start(timer.Interval());  // restarts the wait
  } else {
    ticking.stop();
  }
}

void QtBackend::StopTimer(Timer& timer) { timers_.at(&timer)->stop(); }

QWidget& QtBackend::WindowOf(const Form& form) {
  return static_cast<QtFormView*>(form.view())->window();
}

QWidget* QtBackend::WidgetOf(const Form& form, const Control& control) {
  return static_cast<QtFormView*>(form.view())->widget(control);
}

Point QtBackend::CursorPosition() {
  const QPoint at = QCursor::pos();
  return {at.x(), at.y()};
}

void QtBackend::ShowRuntimeError(const RuntimeError& error) {
  if (QGuiApplication::platformName() == "offscreen") return;  // nobody to read a box
  QMessageBox box(QMessageBox::Critical, "quelmora", ToQString(RuntimeErrorMessage(error)),
                  QMessageBox::Ok);
  box.exec();
}

void QtBackend::ShowMessageBox(std::string_view text, std::string_view title) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(title), ToQString(text), QMessageBox::Ok);
  box.exec();
}

void QtBackend::Quit() {
  // Leave the event loop once the current event is handled.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
}

}  // namespace quelmora::qt
