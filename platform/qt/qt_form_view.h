#pragma once

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "platform/form.h"

namespace quelmora::qt {

class QtRuntime;
class QtFormView;

// A form's window: paints the form's colour and its visible images in
// creation order, and turns clicks and keys into the form's events.
class FormWindow : public QWidget {
 public:
  FormWindow(QtFormView& view, bool cover_only);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Closed by other means (the window manager, a shortcut): the form unloads.
  void closeEvent(QCloseEvent* event) override;

 private:
  QtFormView& view_;
  bool cover_only_;  // a black cover of another screen: any click is on the bare form
};

// Presents one form on the desktop until it is unloaded.
class QtFormView final : public FormView {
 public:
  QtFormView(QtRuntime& runtime, Form& form);
  ~QtFormView() override;

  void FormChanged(FormChange change) override;
  void ControlChanged(Control& control, ControlChange change) override;

  // ---- For FormWindow ----
  Form& form() const { return form_; }
  QtRuntime& runtime() const { return runtime_; }
  void Paint(QPainter& painter, const QRect& dirty);
  // The topmost visible image under `pixel`, if any.
  Image* ImageAt(QPoint pixel) const;
  int ToPixels(double twips) const;

 private:
  QRect PixelRect(const Control& control) const;
  const QImage& ImageOf(const Picture& picture);
  void ApplyCursor(QWidget& widget) const;
  void ShowWindow();
  void CoverOtherScreens();
  void TakeInput();
  void AddChild(const Control& control, QWidget* widget);
  void SetTabOrder();
  void Refresh(const Control& control, QWidget& widget);
  void PaintShape(QPainter& painter, const Control& shape);

  QtRuntime& runtime_;
  Form& form_;
  double twips_per_pixel_;
  bool full_screen_;
  int lock_ = -1;
  std::unique_ptr<FormWindow> window_;
  std::vector<std::unique_ptr<FormWindow>> covers_;
  std::map<const Control*, QWidget*> children_;  // windowed controls, owned by window_
  QWidget* first_in_tab_order_ = nullptr;
  std::map<const Control*, std::unique_ptr<QTimer>> timers_;
  std::map<const Control*, QRect> painted_;  // where each image was last drawn
  std::map<const PictureData*, std::pair<std::shared_ptr<const PictureData>, QImage>> images_;
};

}  // namespace quelmora::qt
