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
  if (scaled.source == pixels.constBits() && scaled.size == size) return scaled.pixels;
  // A picture that zooms changes size at every tick: it is scaled into the
  // same buffer each time (nearest pixel, as the painter draws a scaled
  // picture without smoothing), which grows only when it must.
  if (scaled.pixels.width() < size.width() || scaled.pixels.height() < size.height()) {
    scaled.pixels = QImage(std::max(size.width(), scaled.pixels.width()),
                           std::max(size.height(), scaled.pixels.height()),
                           QImage::Format_ARGB32_Premultiplied);
  }
  scaled.source = pixels.constBits();
  scaled.size = size;
  const int source_width = pixels.width();
  const int source_height = pixels.height();
  // Which source column each target column shows, once for all rows.
  scaled.columns.resize(static_cast<std::size_t>(std::max(scaled.pixels.width(), 1)));
  for (int x = 0; x < size.width(); ++x) {
    scaled.columns[static_cast<std::size_t>(x)] =
        static_cast<int>((2LL * x + 1) * source_width / (2LL * size.width()));
  }
  for (int y = 0; y < size.height(); ++y) {
    const int source_y = static_cast<int>((2LL * y + 1) * source_height / (2LL * size.height()));
    const auto* from = reinterpret_cast<const QRgb*>(pixels.constScanLine(source_y));
    auto* to = reinterpret_cast<QRgb*>(scaled.pixels.scanLine(y));
    for (int x = 0; x < size.width(); ++x)
      to[x] = from[scaled.columns[static_cast<std::size_t>(x)]];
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
    const QRect rect = PixelRect(*control);
    const bool outlined = control->design().border == BorderStyle::kFixedSingle;
    if (control->kind() == ControlKind::kShape ||
        (control->kind() == ControlKind::kImage && outlined)) {
      if (!rect.intersects(dirty)) continue;
      painter.save();
      painter.setClipRect(dirty);
      if (control->kind() == ControlKind::kShape) {
        PaintShape(painter, *control);
      } else {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
      }
      painter.restore();
    }
    if (control->kind() != ControlKind::kImage) continue;
    const Image& image = static_cast<const Image&>(*control);
    if (image.GetPicture().empty() || rect.isEmpty()) continue;
    const QImage& pixels = ImageOf(image.GetPicture());
    // A stretched picture fills the control; any other shows the part of
    // itself that lies within it.
    const QImage& shown = image.Stretch() ? ScaledImageOf(image, pixels, rect.size()) : pixels;
    const QRect drawn(rect.topLeft(),
                      image.Stretch() ? rect.size() : rect.size().boundedTo(pixels.size()));
    // Only what lies in `dirty`, with no clip to set up for it.
    const QRect part = drawn & dirty;
    if (part.isEmpty()) continue;
    painter.drawImage(part.topLeft(), shown, part.translated(-drawn.topLeft()));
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
