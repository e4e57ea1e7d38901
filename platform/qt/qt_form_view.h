#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/model/form.h"
#include "platform/model/frame_layout.h"

namespace quelmora::qt {

inline QColor ToQColor(Color color) { return QColor(color.red, color.green, color.blue); }
inline QRect ToQRect(const PixelRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }
inline PixelRect ToPixelRect(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

class QtBackend;
class FormWindow;

// Presents one form on the desktop until it is unloaded: its window and
// child widgets.
// What the frame shows is the core's FrameLayout; this only paints it. (The
// saver screen is the X11 backend's: a full-screen form is not covered,
// grabbed or hosted here.)
class QtFormView final : public FormView {
 public:
  QtFormView(QtBackend& backend, Form& form);
  ~QtFormView() override;

  void Shown() override { ShowWindow(); }
  void Hidden() override;
  void Unloaded() override { Hidden(); }
  void PointerChanged() override;
  void ShownTopmost() override;
  void Moved() override;
  void Placed() override {}  // a full-screen form is the saver's, shown by other backends
  void ControlChanged(Control& control, ControlChange change) override;

  // ---- For FormWindow ----
  Form& form() const { return form_; }
  QtBackend& backend() const { return backend_; }
  FrameLayout& layout() { return layout_; }
  // Paints the frame's items that lie in `dirty` (the form's colour is
  // already there).
  void Paint(QPainter& painter, const QRect& dirty);
  // The form's own window (not a cover).
  QWidget& window() const;
  // The widget of a windowed control; null for one drawn on the form.
  QWidget* widget(const Control& control) const {
    const auto found = children_.find(&control);
    return found != children_.end() ? found->second : nullptr;
  }

 private:
  // A QImage over the core's pixels for one control, remade only when the
  // core's buffer moves.
  const QImage& ImageOver(const FrameItem& item);
  void ApplyCursor(QWidget& widget) const;
  void ShowWindow();
  void AddChild(const Control& control, QWidget* widget);
  void SetTabOrder();
  void Refresh(const Control& control, QWidget& widget);
  void PaintShape(QPainter& painter, const FrameItem& shape);

  QtBackend& backend_;
  Form& form_;
  FrameLayout layout_;
  std::unique_ptr<FormWindow> window_;
  std::map<const Control*, QWidget*> children_;  // windowed controls, owned by window_
  QWidget* first_in_tab_order_ = nullptr;
  struct Wrapped {
    const std::uint32_t* pixels = nullptr;
    QImage image;
  };
  std::map<const Control*, Wrapped> images_;
};

}  // namespace quelmora::qt
