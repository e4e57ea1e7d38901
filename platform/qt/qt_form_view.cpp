// A form on the desktop: its window and covers, child widgets, timers, the
// keyboard and pointer grabs, and the lock file that shows its title to other
// copies.
#include "platform/qt/qt_form_view.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/qt/form_window.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_runtime.h"
#include "platform/qt/qt_text.h"

namespace quelmora::qt {
QtFormView::QtFormView(QtRuntime& runtime, Form& form)
    : runtime_(runtime),
      form_(form),
      twips_per_pixel_(runtime.TwipsPerPixel()),
      full_screen_(form.design().window_state == WindowState::kMaximized),
      hosted_(full_screen_ && runtime.host() != nullptr),
      window_(std::make_unique<FormWindow>(*this, false)) {
  if (hosted_) {
    host_followers_ = runtime_.host_followers();
    host_followers_->push_back(this);
  } else {
    lock_ = runtime_.window_locks().Hold(form.design().caption);
  }
  window_->setWindowTitle(ToQString(form.design().caption));
  for (const auto& control : form.controls()) {
    switch (control->kind()) {
      case ControlKind::kTimer: {
        auto timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        Timer& model = static_cast<Timer&>(*control);
        QObject::connect(timer.get(), &QTimer::timeout,
                         [this, &model] { runtime_.DeliverTick(model); });
        if (model.Interval() > 0) timer->start(model.Interval());
        timers_[control.get()] = std::move(timer);
        break;
      }
      case ControlKind::kPictureBox: {
        // A real child widget, so that it can hold the keyboard focus.
        auto* box = new QWidget(window_.get());
        box->setFocusPolicy(Qt::StrongFocus);
        AddChild(*control, box);
        break;
      }
      case ControlKind::kImage:
      case ControlKind::kShape:
        break;  // drawn on the form
      case ControlKind::kCommandButton:
        AddChild(*control,
                 new ButtonWidget(window_.get(), static_cast<CommandButton&>(*control), runtime_));
        break;
      case ControlKind::kTextBox:
        AddChild(*control, new TextWidget(window_.get(), static_cast<TextBox&>(*control)));
        break;
      case ControlKind::kDriveList:
        AddChild(*control,
                 new DriveWidget(window_.get(), static_cast<DriveList&>(*control), runtime_));
        break;
      case ControlKind::kDirList:
        AddChild(*control,
                 new FolderWidget(window_.get(), static_cast<DirList&>(*control), runtime_));
        break;
      case ControlKind::kFileList:
        AddChild(*control,
                 new FileWidget(window_.get(), static_cast<FileList&>(*control), runtime_));
        break;
    }
  }
  SetTabOrder();
}

void QtFormView::AddChild(const Control& control, QWidget* widget) {
  widget->setGeometry(PixelRect(control));
  widget->setVisible(control.Visible());
  children_[&control] = widget;
}

void QtFormView::SetTabOrder() {
  std::vector<std::pair<int, QWidget*>> order;
  for (const auto& control : form_.controls()) {
    const auto child = children_.find(control.get());
    if (child != children_.end() && control->design().tab_index >= 0) {
      order.emplace_back(control->design().tab_index, child->second);
    }
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(order[i - 1].second, order[i].second);
  }
  first_in_tab_order_ = order.empty() ? nullptr : order.front().second;
}

QtFormView::~QtFormView() {
  // Only what this view holds: the runtime's own part is gone by now when
  // the runtime's base unloads the forms.
  if (host_followers_) std::erase(*host_followers_, this);
  posix::WindowLocks::Release(lock_);
}

void QtFormView::HostResized() {
  const QSize size = runtime_.host()->size();
  window_->setGeometry(0, 0, size.width(), size.height());
}

int QtFormView::ToPixels(double twips) const {
  return static_cast<int>(std::lround(twips / twips_per_pixel_));
}

QRect QtFormView::PixelRect(const Control& control) const {
  return QRect(ToPixels(control.Left()), ToPixels(control.Top()), ToPixels(control.Width()),
               ToPixels(control.Height()));
}

void QtFormView::Refresh(const Control& control, QWidget& widget) {
  switch (control.kind()) {
    case ControlKind::kDriveList:
      static_cast<DriveWidget&>(widget).Refresh();
      break;
    case ControlKind::kDirList:
      static_cast<FolderWidget&>(widget).Refresh();
      break;
    case ControlKind::kFileList:
      static_cast<FileWidget&>(widget).Refresh();
      break;
    default:
      break;
  }
}

void QtFormView::ApplyCursor(QWidget& widget) const {
  if (hosted_) return;  // the pointer over a daemon's window is the daemon's
  if (form_.MousePointer() == 99 && !form_.MouseIcon().empty()) {
    const PictureData& data = *form_.MouseIcon().data();
    const QImage icon(reinterpret_cast<const uchar*>(data.argb.data()), data.width, data.height,
                      QImage::Format_ARGB32);
    widget.setCursor(QCursor(QPixmap::fromImage(icon.copy())));
  } else {
    widget.unsetCursor();
  }
}

void QtFormView::ShowWindow() {
  if (hosted_) {
    runtime_.host()->Embed(*window_);
    window_->show();
    return;
  }
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (full_screen_ && primary != nullptr) {
    // Set the geometry ourselves: without a window manager a full-screen
    // request alone leaves the window at its designed size.
    window_->setGeometry(primary->geometry());
  } else {
    const FormDesign& design = form_.design();
    window_->setGeometry(ToPixels(form_.Left()), ToPixels(form_.Top()), ToPixels(design.width),
                         ToPixels(design.height));
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  // A form opens with the focus on the first control in tab order.
  if (form_.focus() == nullptr && first_in_tab_order_ != nullptr) {
    first_in_tab_order_->setFocus();
  }
  if (full_screen_) CoverOtherScreens();
}

void QtFormView::CoverOtherScreens() {
  if (!covers_.empty()) {
    for (auto& cover : covers_) cover->show();
    return;
  }
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen == QGuiApplication::primaryScreen()) continue;
    auto cover = std::make_unique<FormWindow>(*this, true);
    cover->setGeometry(screen->geometry());
    ApplyCursor(*cover);
    cover->show();
    covers_.push_back(std::move(cover));
  }
}

void QtFormView::TakeInput() {
  if (hosted_) return;
  // No window manager gives a window that bypasses it the focus: take the
  // keyboard and the pointer directly.
  window_->raise();
  window_->activateWindow();
  window_->grabKeyboard();
  window_->grabMouse();
  // While the pointer is ours, every move reaches the window: the position
  // is known from the events, with no round trip to the server at each check.
  const bool grabbed =
      window_->windowHandle() != nullptr && window_->windowHandle()->setMouseGrabEnabled(true);
  runtime_.TrackPointer(grabbed);
}

void QtFormView::FormChanged(FormChange change) {
  switch (change) {
    case FormChange::kShown:
      ShowWindow();
      break;
    case FormChange::kHidden:
      window_->hide();
      for (auto& cover : covers_) cover->hide();
      break;
    case FormChange::kUnloaded:
      for (auto& [control, timer] : timers_) timer->stop();
      window_->releaseKeyboard();
      window_->releaseMouse();
      runtime_.TrackPointer(false);
      window_->hide();
      for (auto& cover : covers_) cover->hide();
      posix::WindowLocks::Release(lock_);
      lock_ = -1;
      break;
    case FormChange::kMousePointer:
      ApplyCursor(*window_);
      for (auto& cover : covers_) ApplyCursor(*cover);
      break;
    case FormChange::kTopmost:
      TakeInput();
      break;
    case FormChange::kMoved:
      window_->move(ToPixels(form_.Left()), ToPixels(form_.Top()));
      break;
  }
}

void QtFormView::ControlChanged(Control& control, ControlChange change) {
  switch (change) {
    case ControlChange::kInterval: {
      QTimer& timer = *timers_.at(&control);
      const int interval = static_cast<Timer&>(control).Interval();
      if (interval > 0) {
        timer.start(interval);  // restarts the wait
      } else {
        timer.stop();
      }
      return;
    }
    case ControlChange::kFocus:
      if (auto it = children_.find(&control); it != children_.end()) it->second->setFocus();
      return;
    default:
      break;
  }
  if (auto it = children_.find(&control); it != children_.end()) {
    if (change == ControlChange::kList) {
      Refresh(control, *it->second);
    } else if (change == ControlChange::kSelection) {
      static_cast<FileWidget&>(*it->second).ShowSelection();
    } else {
      it->second->setGeometry(PixelRect(control));
      it->second->setVisible(control.Visible());
    }
    return;
  }
  if (control.kind() != ControlKind::kImage) return;
  // Repaint where the image was and where it is now, apart; a set that
  // moves nothing (the same Left again, a hidden image hidden) repaints
  // nothing, unless the picture itself changed.
  QRect& painted = painted_[&control];
  const QRect now = control.Visible() ? PixelRect(control) : QRect();
  if (now == painted && change != ControlChange::kPicture) return;
  if (!painted.isEmpty()) window_->update(painted);
  if (!now.isEmpty() && now != painted) window_->update(now);
  painted = now;
}

}  // namespace quelmora::qt
