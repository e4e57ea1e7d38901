#pragma once

#include <QWidget>

namespace quelmora::qt {

class QtFormView;

// A form's window: paints the form's colour and its visible images in
// creation order, and turns clicks and keys into the form's events.
class FormWindow : public QWidget {
 public:
  enum class Role {
    kForm,   // the form's own window
    kCover,  // a black cover of another screen: any click is on the bare form
  };
  FormWindow(QtFormView& view, Role role);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Closed by other means (the window manager, a shortcut): the form unloads.
  void closeEvent(QCloseEvent* event) override;

 private:
  QtFormView& view_;
  Role role_;
};

}  // namespace quelmora::qt
