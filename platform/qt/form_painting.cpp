// How a form's images and shapes are drawn, and which image a click hits.
#include <QPainter>
#include <algorithm>

#include "platform/qt/form_window.h"
#include "platform/qt/qt_form_view.h"

namespace quelmora::qt {

const QImage& QtFormView::ImageOf(const Picture& picture) {
  auto& entry = images_[picture.data()];
  if (entry.first == nullptr) {
    // Premultiplied once here, so that no paint converts the pixels again.
    entry.first = picture.shared_data();
    const PictureData& data = *entry.first;
    entry.second = QImage(reinterpret_cast<const uchar*>(data.argb.data()), data.width, data.height,
                          QImage::Format_ARGB32)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return entry.second;
}

const QImage& QtFormView::ScaledImageOf(const Control& image, const QImage& pixels, QSize size) {
  ScaledImage& scaled = scaled_[&image];
  if (scaled.source != pixels.constBits() || scaled.pixels.size() != size) {
    // As the painter would draw it scaled, without smoothing; kept until the
    // size or the picture changes.
    scaled.source = pixels.constBits();
    scaled.pixels = pixels.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  return scaled.pixels;
}

void QtFormView::PaintShape(QPainter& painter, const Control& shape) {
  const ControlDesign& design = shape.design();
  const int pen = design.border_width_px;
  // The border lies inside the shape's rectangle.
  const QRectF rect =
      QRectF(PixelRect(shape)).adjusted(pen / 2.0, pen / 2.0, -pen / 2.0, -pen / 2.0);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, design.shape == ShapeKind::kOval);
  painter.setPen(QPen(ToQColor(design.border_color), pen));
  painter.setBrush(design.opaque ? QBrush(ToQColor(design.fill_color)) : QBrush(Qt::NoBrush));
  if (design.shape == ShapeKind::kOval) {
    painter.drawEllipse(rect);
  } else {
    painter.drawRect(rect);
  }
  painter.restore();
}

void QtFormView::Paint(QPainter& painter, const QRect& dirty) {
  for (const auto& control : form_.controls()) {
    if (!control->Visible()) continue;
    if (control->kind() == ControlKind::kShape) {
      PaintShape(painter, *control);
      continue;
    }
    if (control->kind() != ControlKind::kImage) continue;
    if (control->design().border == BorderStyle::kFixedSingle) {
      painter.save();
      painter.setPen(QPen(Qt::black, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(PixelRect(*control).adjusted(0, 0, -1, -1));
      painter.restore();
    }
    const Image& image = static_cast<const Image&>(*control);
    if (image.GetPicture().empty()) continue;
    const QRect rect = PixelRect(image);
    if (!rect.intersects(dirty)) continue;
    const QImage& pixels = ImageOf(image.GetPicture());
    if (image.Stretch()) {
      if (rect.isEmpty()) continue;
      painter.drawImage(rect.topLeft(), ScaledImageOf(image, pixels, rect.size()));
    } else {
      // The part of the picture that lies within the control.
      painter.drawImage(rect.topLeft(), pixels,
                        QRect(0, 0, std::min(rect.width(), pixels.width()),
                              std::min(rect.height(), pixels.height())));
    }
  }
}

Image* QtFormView::ImageAt(QPoint pixel) const {
  const auto& controls = form_.controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {  // last drawn is on top
    Control& control = **it;
    if (control.kind() == ControlKind::kImage && control.Visible() &&
        PixelRect(control).contains(pixel)) {
      return &static_cast<Image&>(control);
    }
  }
  return nullptr;
}

}  // namespace quelmora::qt
