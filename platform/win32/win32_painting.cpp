// How a form's images and shapes are drawn, and the mouse icon as a cursor.
#include <algorithm>
#include <vector>

#include "platform/win32/win32_form_view.h"

namespace quelmora::win32 {
namespace {

BITMAPINFO TopDownInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // the first row at the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// A 32-bit DIB section of `width` x `height`; `pixels` receives its memory.
HBITMAP NewDib(int width, int height, std::uint32_t*& pixels) {
  const BITMAPINFO info = TopDownInfo(width, height);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  pixels = static_cast<std::uint32_t*>(bits);
  return bitmap;
}

std::uint32_t Premultiplied(std::uint32_t argb) {
  const std::uint32_t alpha = argb >> 24;
  if (alpha == 255) return argb;
  auto scale = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
  return (alpha << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) |
         scale(argb & 0xFF);
}

constexpr BLENDFUNCTION kSourceOver{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// Draws all of `bitmap`, or its top-left `width` x `height`, at `x`, `y`.
void Blend(HDC target, int x, int y, int width, int height, const Bitmap& bitmap) {
  if (bitmap.handle == nullptr || width <= 0 || height <= 0) return;
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ old = SelectObject(source, bitmap.handle);
  AlphaBlend(target, x, y, width, height, source, 0, 0, width, height, kSourceOver);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace

const Bitmap& Win32FormView::BitmapOf(const Picture& picture) {
  auto& entry = bitmaps_[picture.data()];
  if (entry.first == nullptr) {
    // Premultiplied once here, so that no paint converts the pixels again.
    entry.first = picture.shared_data();
    const PictureData& data = *entry.first;
    std::uint32_t* pixels = nullptr;
    entry.second.handle = NewDib(data.width, data.height, pixels);
    if (entry.second.handle != nullptr) {
      entry.second.width = data.width;
      entry.second.height = data.height;
      std::transform(data.argb.begin(), data.argb.end(), pixels, Premultiplied);
    }
  }
  return entry.second;
}

const Bitmap& Win32FormView::ScaledBitmapOf(const Image& image, int width, int height) {
  Scaled& scaled = scaled_[&image];
  const PictureData& source = *image.GetPicture().data();
  if (scaled.source == &source && scaled.bitmap.width == width && scaled.bitmap.height == height) {
    return scaled.bitmap;
  }
  // Scaled once per size, without smoothing, from the premultiplied pixels.
  const Bitmap& original = BitmapOf(image.GetPicture());
  if (scaled.bitmap.handle != nullptr) DeleteObject(scaled.bitmap.handle);
  scaled.bitmap.handle = nullptr;
  scaled.bitmap.width = scaled.bitmap.height = 0;
  scaled.source = &source;
  std::uint32_t* pixels = nullptr;
  scaled.bitmap.handle = NewDib(width, height, pixels);
  if (scaled.bitmap.handle == nullptr || original.handle == nullptr) return scaled.bitmap;
  scaled.bitmap.width = width;
  scaled.bitmap.height = height;
  std::vector<std::uint32_t> premultiplied(source.argb.size());
  std::transform(source.argb.begin(), source.argb.end(), premultiplied.begin(), Premultiplied);
  for (int y = 0; y < height; ++y) {
    const auto from_y =
        static_cast<std::size_t>(static_cast<long long>(y) * source.height / height);
    for (int x = 0; x < width; ++x) {
      const auto from_x =
          static_cast<std::size_t>(static_cast<long long>(x) * source.width / width);
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
             static_cast<std::size_t>(x)] =
          premultiplied[from_y * static_cast<std::size_t>(source.width) + from_x];
    }
  }
  return scaled.bitmap;
}

void Win32FormView::Paint() {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(window_, region, FALSE);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT client{};
  GetClientRect(window_, &client);
  if (back_dc_ == nullptr || back_size_.cx != client.right || back_size_.cy != client.bottom) {
    if (back_dc_ != nullptr) DeleteDC(back_dc_);
    if (back_bitmap_ != nullptr) DeleteObject(back_bitmap_);
    back_dc_ = CreateCompatibleDC(dc);
    back_bitmap_ = CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1),
                                          std::max<LONG>(client.bottom, 1));
    SelectObject(back_dc_, back_bitmap_);
    back_size_ = {client.right, client.bottom};
  }
  // Each dirty rectangle on its own: the box around them all can be most of
  // the screen when a picture jumps across it.
  std::vector<RECT> rects;
  const DWORD size = GetRegionData(region, 0, nullptr);
  std::vector<std::byte> buffer(size);
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  if (size > 0 && GetRegionData(region, size, data) == size) {
    const auto* first = reinterpret_cast<const RECT*>(data->Buffer);
    rects.assign(first, first + data->rdh.nCount);
  }
  if (rects.empty()) rects.push_back(paint.rcPaint);
  for (const RECT& dirty : rects) {
    PaintRect(back_dc_, dirty);
    BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, back_dc_,
           dirty.left, dirty.top, SRCCOPY);
  }
  EndPaint(window_, &paint);
  DeleteObject(region);
}

void Win32FormView::PaintRect(HDC dc, const RECT& dirty) {
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, dirty.left, dirty.top, dirty.right, dirty.bottom);
  FillRect(dc, &dirty, back_brush_);
  for (const auto& control : form_.controls()) {
    if (!control->Visible()) continue;
    RECT rect = PixelRect(*control);
    RECT overlap{};
    if (control->kind() == ControlKind::kShape) {
      if (IntersectRect(&overlap, &rect, &dirty)) PaintShape(dc, *control);
      continue;
    }
    if (control->kind() != ControlKind::kImage || !IntersectRect(&overlap, &rect, &dirty)) {
      continue;
    }
    if (control->design().border == BorderStyle::kFixedSingle) {
      FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    PaintImage(dc, static_cast<const Image&>(*control));
  }
  RestoreDC(dc, saved);
}

void Win32FormView::PaintImage(HDC dc, const Image& image) {
  if (image.GetPicture().empty()) return;
  const RECT rect = PixelRect(image);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  if (image.Stretch()) {
    Blend(dc, rect.left, rect.top, width, height, ScaledBitmapOf(image, width, height));
    return;
  }
  // The part of the picture that lies within the control.
  const Bitmap& bitmap = BitmapOf(image.GetPicture());
  Blend(dc, rect.left, rect.top, std::min(width, bitmap.width), std::min(height, bitmap.height),
        bitmap);
}

void Win32FormView::PaintShape(HDC dc, const Control& shape) {
  const ControlDesign& design = shape.design();
  const RECT rect = PixelRect(shape);
  // PS_INSIDEFRAME: the border lies inside the shape's rectangle.
  HPEN pen =
      CreatePen(PS_INSIDEFRAME, design.border_width_px,
                RGB(design.border_color.red, design.border_color.green, design.border_color.blue));
  HBRUSH brush = design.opaque
                     ? CreateSolidBrush(RGB(design.fill_color.red, design.fill_color.green,
                                            design.fill_color.blue))
                     : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  if (design.shape == ShapeKind::kOval) {
    Ellipse(dc, rect.left, rect.top, rect.right, rect.bottom);
  } else {
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  }
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  if (design.opaque) DeleteObject(brush);
}

void Win32FormView::ApplyCursor() {
  HCURSOR old = cursor_;
  cursor_ = nullptr;
  if (form_.MousePointer() == 99 && !form_.MouseIcon().empty()) {
    const PictureData& data = *form_.MouseIcon().data();
    std::uint32_t* pixels = nullptr;
    HBITMAP colour = NewDib(data.width, data.height, pixels);
    const std::vector<std::uint8_t> zeros(
        static_cast<std::size_t>((data.width + 15) / 16 * 2 * data.height), 0);
    HBITMAP mask = CreateBitmap(data.width, data.height, 1, 1, zeros.data());
    if (colour != nullptr && mask != nullptr) {
      std::copy(data.argb.begin(), data.argb.end(), pixels);  // cursors take straight alpha
      ICONINFO info{FALSE, 0, 0, mask, colour};
      cursor_ = CreateIconIndirect(&info);
    }
    if (colour != nullptr) DeleteObject(colour);
    if (mask != nullptr) DeleteObject(mask);
  }
  POINT at{};
  if (GetCursorPos(&at)) {
    const HWND under = WindowFromPoint(at);
    if (under != nullptr && Owns(GetAncestor(under, GA_ROOT))) {
      SetCursor(cursor_ != nullptr ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
    }
  }
  if (old != nullptr) DestroyCursor(old);
}

}  // namespace quelmora::win32
