#include "platform/qt/qt_controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>

#include "platform/delivery.h"
#include "platform/qt/qt_text.h"

namespace quelmora::qt {
namespace {

QString ColorName(Color color) { return QColor(color.red, color.green, color.blue).name(); }

}  // namespace

QFont FontOf(const Font& font) {
  QFont qfont;
  QStringList families = {"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "IPAGothic"};
  if (!font.face.empty()) families.prepend(ToQString(font.face));
  qfont.setFamilies(families);
  qfont.setPointSizeF(font.points);
  qfont.setBold(font.bold);
  return qfont;
}

ButtonWidget::ButtonWidget(QWidget* parent, CommandButton& button, Delivery& delivery)
    : QPushButton(ToQString(button.Caption()), parent) {
  const ControlDesign& design = button.design();
  setFont(FontOf(design.font));
  setFocusPolicy(Qt::StrongFocus);
  if (design.graphical) {
    // A graphical button's face shows its colour; the border shows the focus.
    setStyleSheet(QString("QPushButton { background: %1; color: %2; border: 2px outset #c0c0c0; }"
                          "QPushButton:pressed { border-style: inset; }"
                          "QPushButton:focus { border-color: #404040; }")
                      .arg(ColorName(design.back_color), ColorName(design.fore_color)));
  }
  QObject::connect(this, &QPushButton::clicked,
                   [&delivery, &button] { delivery.DeliverButtonClick(button); });
}

void ButtonWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

TextWidget::TextWidget(QWidget* parent, const TextBox& text) : QTextEdit(parent) {
  const ControlDesign& design = text.design();
  QString content = ToQString(text.Text());
  content.replace("\r\n", "\n");
  if (content.endsWith('\n')) content.chop(1);
  setFont(FontOf(design.font));
  setPlainText(content);
  // Lines one em apart, as the edit control sets them for the designed
  // face. The Japanese fonts' own line spacing is taller (IPAPGothic's:
  // 1.08 em, rounded up to whole pixels), which at 144 dpi pushed the
  // last line of the about text out of the bottom of its box.
  QTextBlockFormat lines;
  lines.setLineHeight(QFontInfo(font()).pixelSize(), QTextBlockFormat::FixedHeight);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(lines);
  setReadOnly(design.locked);
  // A locked text box still shows its caret when it has the focus, so that
  // its stop in the tab order can be seen.
  if (design.locked) {
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  }
  // The edit control's text starts at its edge: Qt's usual 4-pixel margin
  // would push the last designed line below the box.
  document()->setDocumentMargin(0);
  setTabChangesFocus(true);  // Tab moves on in the tab order, as in any text box of a dialog
  setFrameShape(design.border == BorderStyle::kNone ? QFrame::NoFrame : QFrame::Box);
  setLineWrapMode(design.multi_line ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  // No scroll bars: the keys and the wheel still scroll a longer text.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QString("QTextEdit { background: %1; color: %2; }")
                    .arg(ColorName(design.back_color), ColorName(design.fore_color)));
  setFocusPolicy(Qt::StrongFocus);
}

DriveWidget::DriveWidget(QWidget* parent, DriveList& list, Delivery& delivery)
    : QComboBox(parent), list_(list) {
  for (const Drive& drive : list.Entries()) addItem(ToQString(drive.Text()));
  Refresh();
  setFocusPolicy(Qt::StrongFocus);
  QObject::connect(this, &QComboBox::activated, [this, &delivery](int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < list_.Entries().size()) {
      delivery.DeliverDriveSelect(list_, list_.Entries()[static_cast<std::size_t>(index)].Text());
    }
  });
}

void DriveWidget::Refresh() {
  const QSignalBlocker quiet(this);
  setCurrentIndex(findText(ToQString(list_.Drive())));
}

void ListBoxWidget::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (!hasFocus()) return;
  QRect entry;
  if (currentItem() != nullptr) {
    entry = visualItemRect(currentItem());
  } else if (count() > 0) {
    entry = visualItemRect(item(0));
  } else {
    entry = QRect(0, 0, viewport()->width(), fontMetrics().height() + 2);
  }
  QPainter painter(viewport());
  QPen dotted(palette().color(QPalette::Text), 1, Qt::DotLine);
  painter.setPen(dotted);
  painter.drawRect(entry.adjusted(0, 0, -1, -1));
}

FolderWidget::FolderWidget(QWidget* parent, DirList& list, Delivery& delivery)
    : ListBoxWidget(parent), list_(list) {
  setFocusPolicy(Qt::StrongFocus);
  Refresh();
  // A double click or Return opens a folder.
  // The entry's own bytes, not its shown text: a name need not be UTF-8.
  QObject::connect(this, &QListWidget::itemActivated, [this, &delivery](QListWidgetItem* item) {
    const int at = row(item);
    if (at >= 0 && static_cast<std::size_t>(at) < list_.Entries().size()) {
      delivery.DeliverFolderOpen(list_, list_.Entries()[static_cast<std::size_t>(at)]);
    }
  });
}

void FolderWidget::Refresh() {
  const QSignalBlocker quiet(this);
  clear();
  int current_row = 0;
  for (const FolderRow& folder : FolderRows(list_.Entries(), list_.Path(), '/')) {
    // Open folders point down, closed ones right.
    addItem(QString(folder.depth * 2, ' ') +
            (folder.open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + ToQString(folder.name));
    if (folder.current) current_row = count() - 1;
  }
  setCurrentRow(current_row);
}

FileWidget::FileWidget(QWidget* parent, FileList& list, Delivery& delivery)
    : ListBoxWidget(parent), list_(list), delivery_(delivery) {
  setFocusPolicy(Qt::StrongFocus);
  Refresh();
}

void FileWidget::Refresh() {
  const QSignalBlocker quiet(this);
  clear();
  for (const std::string& name : list_.Entries()) addItem(ToQString(name));
  ShowSelection();
}

void FileWidget::ShowSelection() {
  const QSignalBlocker quiet(this);
  setCurrentRow(list_.ListIndex());
}

void FileWidget::Clicked(int row) {
  if (row >= 0) delivery_.DeliverFileClick(list_, row);
}

void FileWidget::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  // Moving the selection with the keys clicks the entry it lands on.
  if (currentRow() != before) Clicked(currentRow());
}

void FileWidget::focusInEvent(QFocusEvent* event) {
  // Unlike an item view, the list gets no current entry with the focus: with
  // nothing picked, the first Down picks the first entry.
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void FileWidget::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (QListWidgetItem* item = itemAt(event->position().toPoint())) Clicked(row(item));
}

}  // namespace quelmora::qt
