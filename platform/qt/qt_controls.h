#pragma once

#include <QComboBox>
#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

#include "platform/delivery.h"
#include "platform/model/form.h"

// The child widgets of a form's windowed controls: buttons, text boxes and
// the drive, folder and file lists. Each shows its control's state and turns
// what the user does into the runtime's events.
namespace quelmora::qt {

// The installed face that stands in for a designed one: the designed
// Japanese gothic becomes IPA's proportional gothic, or another CJK face.
QFont FontOf(const Font& font);

class ButtonWidget : public QPushButton {
 public:
  ButtonWidget(QWidget* parent, CommandButton& button, Delivery& delivery);

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Return presses it too
};

// A text box. A QTextEdit rather than a QPlainTextEdit, which takes no line
// height: its lines are a font's line spacing apart, rounded up.
class TextWidget : public QTextEdit {
 public:
  TextWidget(QWidget* parent, const TextBox& text);
};

class DriveWidget : public QComboBox {
 public:
  DriveWidget(QWidget* parent, DriveList& list, Delivery& delivery);
  void Refresh();  // the list's Drive, without raising anything

 private:
  DriveList& list_;
};

// A list box: with the focus it outlines its current entry with a dotted
// line, or the first entry's place when none is picked, so that its stop in
// the tab order can be seen even while it is empty.
class ListBoxWidget : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class FolderWidget : public ListBoxWidget {
 public:
  FolderWidget(QWidget* parent, DirList& list, Delivery& delivery);
  void Refresh();

 private:
  DirList& list_;
};

class FileWidget : public ListBoxWidget {
 public:
  FileWidget(QWidget* parent, FileList& list, Delivery& delivery);
  // Lists the entries anew.
  void Refresh();
  // Moves the selection to the list's ListIndex; the entries stay as they are.
  void ShowSelection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void Clicked(int row);
  FileList& list_;
  Delivery& delivery_;
};

}  // namespace quelmora::qt
