// How the frame's items are painted with Qt's painter.
#include <QPainter>

#include "platform/qt/form_window.h"
#include "platform/qt/qt_form_view.h"

namespace quelmora::qt {

const QImage& QtFormView::ImageOver(const FrameItem& item) {
  Wrapped& wrapped = images_[item.control];
  const PixelView& view = item.pixels;
  // The whole of the core's buffer, so that a picture that zooms within it
  // is drawn from the same QImage at every size; only its top left is used.
  if (wrapped.pixels != view.pixels || wrapped.image.width() != view.stride ||
      wrapped.image.height() != view.capacity_rows) {
    wrapped.pixels = view.pixels;
    wrapped.image =
        QImage(reinterpret_cast<const uchar*>(view.pixels), view.stride, view.capacity_rows,
               static_cast<qsizetype>(view.stride) * 4, QImage::Format_ARGB32_Premultiplied);
  }
  return wrapped.image;
}

void QtFormView::PaintShape(QPainter& painter, const FrameItem& shape) {
  const ControlDesign& design = shape.control->design();
  const int pen = design.border_width_px;
  // The border lies inside the shape's rectangle.
  const QRectF rect =
      QRectF(ToQRect(shape.rect)).adjusted(pen / 2.0, pen / 2.0, -pen / 2.0, -pen / 2.0);
  painter.setRenderHint(QPainter::Antialiasing, design.shape == ShapeKind::kOval);
  painter.setPen(QPen(ToQColor(design.border_color), pen));
  painter.setBrush(design.opaque ? QBrush(ToQColor(design.fill_color)) : QBrush(Qt::NoBrush));
  if (design.shape == ShapeKind::kOval) {
    painter.drawEllipse(rect);
  } else {
    painter.drawRect(rect);
  }
}

void QtFormView::Paint(QPainter& painter, const QRect& dirty) {
  for (const FrameItem& item : layout_.ItemsIn(ToPixelRect(dirty))) {
    const QRect rect = ToQRect(item.rect);
    switch (item.kind) {
      case FrameItem::Kind::kShape:
        painter.save();
        painter.setClipRect(dirty);
        PaintShape(painter, item);
        painter.restore();
        break;
      case FrameItem::Kind::kOutline:
        painter.save();
        painter.setClipRect(dirty);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
        break;
      case FrameItem::Kind::kPicture: {
        // Only what lies in `dirty`, with no clip to set up for it.
        const QRect part = rect & dirty;
        painter.drawImage(part.topLeft(), ImageOver(item), part.translated(-rect.topLeft()));
        break;
      }
    }
  }
}

}  // namespace quelmora::qt
