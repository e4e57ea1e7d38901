#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "platform/form.h"

namespace quelmora::qt {

inline QColor ToQColor(Color color) { return QColor(color.red, color.green, color.blue); }

class QtRuntime;
class FormWindow;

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
  // Hosted: the window it is drawn into has a new size.
  void HostResized();
  // Hosted forms take no input: the window's owner has it.
  bool takes_input() const { return !hosted_; }

 private:
  QRect PixelRect(const Control& control) const;
  const QImage& ImageOf(const Picture& picture);
  const QImage& ScaledImageOf(const Control& image, const QImage& pixels, QSize size);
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
  bool hosted_;  // drawn into the runtime's host window
  std::shared_ptr<std::vector<QtFormView*>> host_followers_;
  int lock_ = -1;
  std::unique_ptr<FormWindow> window_;
  std::vector<std::unique_ptr<FormWindow>> covers_;
  std::map<const Control*, QWidget*> children_;  // windowed controls, owned by window_
  QWidget* first_in_tab_order_ = nullptr;
  std::map<const Control*, std::unique_ptr<QTimer>> timers_;
  std::map<const Control*, QRect> painted_;  // where each image was last drawn
  std::map<const PictureData*, std::pair<std::shared_ptr<const PictureData>, QImage>> images_;
  // Stretched images at their control's size: the top-left `size` of
  // `pixels`, which may be larger (see ScaledImageOf).
  struct ScaledImage {
    const uchar* source = nullptr;
    QSize size;
    QImage pixels;
    std::vector<int> columns;
  };
  std::map<const Control*, ScaledImage> scaled_;
};

}  // namespace quelmora::qt
