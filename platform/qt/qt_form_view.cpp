// A form on the desktop: its window and child widgets.
#include "platform/qt/qt_form_view.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/delivery.h"
#include "platform/model/screen_layout.h"
#include "platform/qt/form_window.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_text.h"

namespace quelmora::qt {
// Builds a child widget for each windowed control of a form and keeps it in step with the control.
// The constructor fills children_ through AddChild and then chains the tab order, which looks the
// widgets up in that map. Nothing appears until ShowWindow places and shows the window. Later
// changes arrive through ControlChanged: a control found in children_ is updated through its
// widget, while one drawn on the form only has its damaged rectangles repainted.
QtFormView::QtFormView(QtBackend& backend, Form& form)
    : backend_(backend),
      form_(form),
      layout_(form, backend.TwipsPerPixel()),
      window_(std::make_unique<FormWindow>(*this)) {
  window_->setWindowTitle(ToQString(form.design().caption));
  for (const auto& control : form.controls()) {
    switch (control->kind()) {
      case ControlKind::kTimer:
        break;  // the runtime's, on the backend
      case ControlKind::kPictureBox: {
        // A real child widget, so that it can hold the keyboard focus.
        auto* box = new QWidget(window_.get());
        // A plain QWidget takes no focus by default; this policy lets both Tab and a click give it
        // to the box.
        box->setFocusPolicy(Qt::StrongFocus);
        AddChild(*control, box);
        break;
      }
      case ControlKind::kImage:
      case ControlKind::kShape:
        break;  // drawn on the form
      case ControlKind::kCommandButton:
        // The casts in this switch are unchecked and rely on kind() naming the control's real
        // class.
        AddChild(*control, new ButtonWidget(window_.get(), static_cast<CommandButton&>(*control),
                                            backend_.delivery()));
        break;
      case ControlKind::kTextBox:
        AddChild(*control, new TextWidget(window_.get(), static_cast<TextBox&>(*control)));
        break;
      case ControlKind::kDriveList:
        AddChild(*control, new DriveWidget(window_.get(), static_cast<DriveList&>(*control),
                                           backend_.delivery()));
        break;
      case ControlKind::kDirList:
        AddChild(*control, new FolderWidget(window_.get(), static_cast<DirList&>(*control),
                                            backend_.delivery()));
        break;
      case ControlKind::kFileList:
        AddChild(*control, new FileWidget(window_.get(), static_cast<FileList&>(*control),
                                          backend_.delivery()));
        break;
    }
  }
  SetTabOrder();
}

void QtFormView::AddChild(const Control& control, QWidget* widget) {
  widget->setGeometry(ToQRect(layout_.RectOf(control)));
  // The window is still hidden here, so a visible child appears only together with it, while one
  // hidden explicitly stays hidden when the window is shown.
  widget->setVisible(control.Visible());
  children_[&control] = widget;
}

// Qt takes the order as pairs, so controls A, B, C become the calls (A, B) and (B, C), made from
// front to back.
void QtFormView::SetTabOrder() {
  QWidget* previous = nullptr;
  for (const Control* control : layout_.TabOrder()) {
    // at() throws for a control without a widget, so TabOrder() may list only controls that went
    // through AddChild.
    QWidget* child = children_.at(control);
    if (previous != nullptr) QWidget::setTabOrder(previous, child);
    if (first_in_tab_order_ == nullptr) first_in_tab_order_ = child;
    previous = child;
  }
}

// Defined here, where FormWindow is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
QtFormView::~QtFormView() = default;

QWidget& QtFormView::window() const { return *window_; }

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
  if (const std::optional<PointerImage> pointer = PointerOf(form_)) {
    // This QImage only borrows the pixels of `pointer`, which ends with this block, so the pixmap
    // is made from a deep copy.
    const QImage icon(reinterpret_cast<const uchar*>(pointer->argb.data()), pointer->width,
                      pointer->height, QImage::Format_ARGB32);
    widget.setCursor(
        QCursor(QPixmap::fromImage(icon.copy()), pointer->hot_spot.x, pointer->hot_spot.y));
  } else {
    widget.unsetCursor();
  }
}

void QtFormView::ShowWindow() {
  window_->setGeometry(ToQRect(layout_.FormRect()));
  window_->show();
  window_->raise();
  window_->activateWindow();
  // A form opens with the focus on the first control in tab order.
  if (form_.focus() == nullptr && first_in_tab_order_ != nullptr) {
    // If the window is not active yet, Qt remembers this widget and gives it the focus on
    // activation.
    first_in_tab_order_->setFocus();
  }
}

void QtFormView::Hidden() { window_->hide(); }

// Child widgets that set no cursor of their own inherit the window's.
void QtFormView::PointerChanged() { ApplyCursor(*window_); }

void QtFormView::ShownTopmost() {
  window_->raise();
  window_->activateWindow();
}

void QtFormView::Moved() {
  const PixelRect rect = layout_.FormRect();
  window_->move(rect.x, rect.y);
}

void QtFormView::ControlChanged(Control& control, ControlChange change) {
  switch (change) {
    case ControlChange::kFocus:
      // A focus change ends here even when the control has no widget, so it never causes a
      // repaint.
      if (auto it = children_.find(&control); it != children_.end()) it->second->setFocus();
      return;
    default:
      break;
  }
  if (auto it = children_.find(&control); it != children_.end()) {
    if (change == ControlChange::kList) {
      Refresh(control, *it->second);
    } else if (change == ControlChange::kSelection) {
      // The cast is right only while kSelection is raised for file lists alone. ShowSelection
      // keeps the entries, where Refresh would list them again.
      static_cast<FileWidget&>(*it->second).ShowSelection();
    } else {
      // Any other change reapplies both place and visibility, whichever of them changed.
      it->second->setGeometry(ToQRect(layout_.RectOf(control)));
      it->second->setVisible(control.Visible());
    }
    return;
  }
  for (const PixelRect& rect : layout_.Damage(control, change)) {
    // update() only schedules painting, so several changes within one event are painted together.
    if (!rect.empty()) window_->update(ToQRect(rect));
  }
}

}  // namespace quelmora::qt
