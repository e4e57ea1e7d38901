// The window of a form: painting and the user's clicks, keys and closing.
#include "platform/qt/form_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/delivery.h"
#include "platform/qt/key_codes.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_form_view.h"

namespace quelmora::qt {
namespace {

Qt::WindowFlags FlagsOf(const FormDesign& design) {
  Qt::WindowFlags flags = Qt::Window;
  if (design.border == BorderStyle::kNone) flags |= Qt::FramelessWindowHint;
  if (!design.show_in_taskbar) flags |= Qt::Tool;
  return flags;
}

}  // namespace

FormWindow::FormWindow(QtFormView& view)
    : QWidget(nullptr, FlagsOf(view.form().design())), view_(view) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // The form itself is no stop in the tab order; keys that its controls do
  // not take reach it all the same.
  setFocusPolicy(Qt::NoFocus);
}

void FormWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QColor back = ToQColor(view_.form().design().back_color);
  // Each dirty rectangle on its own: the box around them all can be most of
  // the screen when a picture jumps across it. Pictures are drawn part by
  // part within each; only shapes need a clip.
  for (const QRect& dirty : event->region()) {
    painter.fillRect(dirty, back);
    view_.Paint(painter, dirty);
  }
}

void FormWindow::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  view_.backend().delivery().DeliverPointerRelease(view_.form(), Point{at.x(), at.y()});
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  std::int16_t shift = 0;
  if (event->modifiers() & Qt::ShiftModifier) shift |= 1;
  if (event->modifiers() & Qt::ControlModifier) shift |= 2;
  if (event->modifiers() & Qt::AltModifier) shift |= 4;
  view_.backend().delivery().DeliverKeyDown(view_.form(), VirtualKeyOf(event->key()), shift);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  event->ignore();  // the unload hides the window when the form goes
  if (view_.form().loaded()) view_.backend().delivery().DeliverClose(view_.form());
}

}  // namespace quelmora::qt
