// How the frame's items are painted with GDI, and the mouse icon as a cursor.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/model/frame_layout.h"
#include "platform/model/screen_layout.h"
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

constexpr BLENDFUNCTION kSourceOver{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// Draws the top-left `width` x `height` of `bitmap` at `x`, `y`.
void Blend(HDC target, int x, int y, int width, int height, const Bitmap& bitmap) {
  if (bitmap.dc == nullptr || width <= 0 || height <= 0) return;
  AlphaBlend(target, x, y, width, height, bitmap.dc, 0, 0, width, height, kSourceOver);
}

}  // namespace

const Bitmap& Win32FormView::BitmapOf(const FrameItem& picture) {
  Bitmap& bitmap = bitmaps_[picture.control];
  const PixelView& view = picture.pixels;
  // A stretched picture is stretched straight into its bitmap, by the core's
  // rule: no other copy of it is kept.
  const int width = picture.stretch ? picture.rect.width : view.width;
  const int height = picture.stretch ? picture.rect.height : view.height;
  if (bitmap.generation == view.generation && bitmap.handle != nullptr &&
      bitmap.shown_width == width && bitmap.shown_height == height) {
    return bitmap;
  }
  if (bitmap.width < width || bitmap.height < height) {
    // Its DC is made once and keeps whichever bitmap it holds selected.
    if (bitmap.dc == nullptr) bitmap.dc = CreateCompatibleDC(nullptr);
    if (bitmap.dc == nullptr) return bitmap;
    bitmap.width = std::max(bitmap.width, width);
    bitmap.height = std::max(bitmap.height, height);
    HBITMAP grown = NewDib(bitmap.width, bitmap.height, bitmap.bits);
    if (grown == nullptr) {
      bitmap.width = bitmap.height = 0;
      return bitmap;
    }
    const HGDIOBJ old = SelectObject(bitmap.dc, grown);
    if (bitmap.handle != nullptr) {
      DeleteObject(bitmap.handle);
    } else {
      bitmap.original = old;
    }
    bitmap.handle = grown;
  }
  if (picture.stretch) {
    if (bitmap.columns.size() < static_cast<std::size_t>(width)) {
      bitmap.columns.resize(static_cast<std::size_t>(width));
    }
    StretchRows(view, width, height, 0, height, bitmap.bits, bitmap.width, bitmap.columns.data());
  } else {
    for (int y = 0; y < height; ++y) {
      const auto row = static_cast<std::size_t>(y);
      const std::uint32_t* from = view.pixels + row * static_cast<std::size_t>(view.stride);
      std::copy(from, from + width, bitmap.bits + row * static_cast<std::size_t>(bitmap.width));
    }
  }
  bitmap.generation = view.generation;
  bitmap.shown_width = width;
  bitmap.shown_height = height;
  return bitmap;
}

void Win32FormView::Paint() {
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(window_, region, FALSE);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  // Each dirty rectangle on its own: the box around them all can be most of
  // the screen when a picture jumps across it.
  // The buffers are kept from paint to paint, so that steady drawing
  // allocates nothing.
  std::vector<RECT>& rects = dirty_rects_;
  rects.clear();
  const DWORD size = GetRegionData(region, 0, nullptr);
  if (region_buffer_.size() < size) region_buffer_.resize(size);
  auto* data = reinterpret_cast<RGNDATA*>(region_buffer_.data());
  if (size > 0 && GetRegionData(region, size, data) == size) {
    const auto* first = reinterpret_cast<const RECT*>(data->Buffer);
    rects.assign(first, first + data->rdh.nCount);
  }
  if (rects.empty()) rects.push_back(paint.rcPaint);
  PaintRects(dc, rects);
  EndPaint(window_, &paint);
  DeleteObject(region);
}

void Win32FormView::PaintRects(HDC window_dc, const std::vector<RECT>& rects) {
  for (const RECT& dirty : rects) {
    if (PaintDirect(window_dc, dirty) || !BackBufferFor(window_dc, dirty)) continue;
    // Composed off screen a band of rows at a time, the buffer's origin
    // moved to each band's corner.
    for (LONG top = dirty.top; top < dirty.bottom; top += back_size_.cy) {
      const RECT band{dirty.left, top, dirty.right, std::min(dirty.bottom, top + back_size_.cy)};
      SetWindowOrgEx(back_dc_, band.left, band.top, nullptr);
      PaintRect(back_dc_, band);
      BitBlt(window_dc, band.left, band.top, band.right - band.left, band.bottom - band.top,
             back_dc_, band.left, band.top, SRCCOPY);
    }
  }
}

bool Win32FormView::BackBufferFor(HDC window_dc, const RECT& dirty) {
  // As wide as the widest rectangle yet and at most kBackBufferBytes: a
  // picture zoomed to the screen's height needs no buffer of its size.
  constexpr LONG kBackBufferBytes = 1 << 20;
  const LONG width = std::max(dirty.right - dirty.left, back_size_.cx);
  const LONG rows = std::min(std::max(dirty.bottom - dirty.top, back_size_.cy),
                             std::max<LONG>(1, kBackBufferBytes / 4 / width));
  if (back_dc_ != nullptr && back_size_.cx >= width && back_size_.cy >= rows) return true;
  if (back_dc_ == nullptr) back_dc_ = CreateCompatibleDC(window_dc);
  HBITMAP grown = back_dc_ != nullptr ? CreateCompatibleBitmap(window_dc, width, rows) : nullptr;
  if (grown == nullptr) return back_bitmap_ != nullptr && back_size_.cx >= dirty.right - dirty.left;
  const HGDIOBJ old = SelectObject(back_dc_, grown);
  if (back_bitmap_ != nullptr) {
    DeleteObject(back_bitmap_);
  } else {
    back_original_ = old;
  }
  back_bitmap_ = grown;
  back_size_ = {width, rows};
  return true;
}

bool Win32FormView::PaintDirect(HDC window_dc, const RECT& dirty) {
  const PixelRect area{dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top};
  const std::vector<FrameItem>& items = layout_.ItemsIn(area);
  if (items.empty()) {
    FillRect(window_dc, &dirty, back_brush_);
    return true;
  }
  if (!black_back_ || items.size() != 1 || items.front().kind != FrameItem::Kind::kPicture) {
    return false;
  }
  const FrameItem& picture = items.front();
  const Bitmap& bitmap = BitmapOf(picture);
  if (bitmap.dc == nullptr) return false;
  const RECT inside{std::max(dirty.left, LONG{picture.rect.x}),
                    std::max(dirty.top, LONG{picture.rect.y}),
                    std::min(dirty.right, LONG{picture.rect.right()}),
                    std::min(dirty.bottom, LONG{picture.rect.bottom()})};
  if (inside.left >= inside.right || inside.top >= inside.bottom) return false;
  // Black above, below, left and right of it; then the picture, which over
  // black is its premultiplied colour: each pixel is written once.
  const RECT around[] = {{dirty.left, dirty.top, dirty.right, inside.top},
                         {dirty.left, inside.bottom, dirty.right, dirty.bottom},
                         {dirty.left, inside.top, inside.left, inside.bottom},
                         {inside.right, inside.top, dirty.right, inside.bottom}};
  for (const RECT& band : around) {
    if (band.left < band.right && band.top < band.bottom) FillRect(window_dc, &band, back_brush_);
  }
  BitBlt(window_dc, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top,
         bitmap.dc, inside.left - picture.rect.x, inside.top - picture.rect.y, SRCCOPY);
  return true;
}

void Win32FormView::PaintRect(HDC dc, const RECT& dirty) {
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, dirty.left, dirty.top, dirty.right, dirty.bottom);
  FillRect(dc, &dirty, back_brush_);
  const PixelRect area{dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top};
  for (const FrameItem& item : layout_.ItemsIn(area)) {
    switch (item.kind) {
      case FrameItem::Kind::kShape:
        PaintShape(dc, item);
        break;
      case FrameItem::Kind::kOutline: {
        const RECT rect{item.rect.x, item.rect.y, item.rect.right(), item.rect.bottom()};
        FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        break;
      }
      case FrameItem::Kind::kPicture:
        Blend(dc, item.rect.x, item.rect.y, item.rect.width, item.rect.height, BitmapOf(item));
        break;
    }
  }
  RestoreDC(dc, saved);
}

void Win32FormView::PaintShape(HDC dc, const FrameItem& shape) {
  const ControlDesign& design = shape.control->design();
  const RECT rect{shape.rect.x, shape.rect.y, shape.rect.right(), shape.rect.bottom()};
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
  if (const std::optional<PointerImage> pointer = PointerOf(form_)) {
    const PointerImage& data = *pointer;
    std::uint32_t* pixels = nullptr;
    HBITMAP colour = NewDib(data.width, data.height, pixels);
    // The AND mask keeps the screen where the picture is clear. Windows
    // reads a colour bitmap's alpha only when some pixel has any, so a
    // picture clear everywhere (the blank pointer) is drawn by the mask
    // alone: it must say "clear" there, and the colour must be black.
    const int row_bytes = (data.width + 15) / 16 * 2;
    std::vector<std::uint8_t> and_mask(static_cast<std::size_t>(row_bytes * data.height), 0);
    for (int y = 0; y < data.height; ++y) {
      for (int x = 0; x < data.width; ++x) {
        if ((data.argb[static_cast<std::size_t>(y * data.width + x)] >> 24) == 0) {
          and_mask[static_cast<std::size_t>(y * row_bytes + x / 8)] |=
              static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    HBITMAP mask = CreateBitmap(data.width, data.height, 1, 1, and_mask.data());
    if (colour != nullptr && mask != nullptr) {
      // Cursors take straight alpha; a clear pixel is black, which the mask
      // then leaves out.
      std::transform(data.argb.begin(), data.argb.end(), pixels,
                     [](std::uint32_t argb) { return (argb >> 24) == 0 ? 0u : argb; });
      ICONINFO info{FALSE, static_cast<DWORD>(data.hot_spot.x), static_cast<DWORD>(data.hot_spot.y),
                    mask, colour};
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
