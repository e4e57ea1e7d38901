#pragma once

#include <QWidget>

namespace quelmora::qt {

class QtFormView;

// A form's window: paints the form's colour and its visible images in
// creation order, and turns clicks and keys into the form's events.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(QtFormView& view);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Closed by other means (the window manager, a shortcut): the form unloads.
  void closeEvent(QCloseEvent* event) override;

 private:
  QtFormView& view_;
};

}  // namespace quelmora::qt
