/*
 * Draws into an existing X window with XRender requests on the connection Qt already has open. For
 * checks that the window and the formats can be used and wraps the window in a render picture;
 * Draw then uploads an image the first time its key is seen and composites from the server's copy
 * after that. The uploaded copies stay in sources_ until the canvas is destroyed. Requests collect
 * in Xlib's buffer, so a round of Fill and Draw calls ends with Flush.
 */
#include "platform/qt/x11_canvas.h"

#include <QGuiApplication>

// After Qt's headers: Xlib defines names (Bool, Status, None) that Qt's use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

namespace quelmora::qt {
namespace {

Display* Dpy(void* display) { return static_cast<Display*>(display); }

// XRender channels have 16 bits. Multiplying by 257 repeats the byte in both halves, so 0 stays 0,
// 128 becomes 32896 and 255 becomes 65535, full intensity. The colour's own alpha is ignored and
// the result is opaque.
XRenderColor RenderColor(QColor color) {
  return {static_cast<unsigned short>(color.red() * 257),
          static_cast<unsigned short>(color.green() * 257),
          static_cast<unsigned short>(color.blue() * 257), 0xFFFF};
}

// Null without an application or when Qt runs on another platform than X11. The connection belongs
// to Qt and must not be closed here.
Display* QtDisplay() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->display() : nullptr;
}

}  // namespace

bool X11Canvas::Available() {
  Display* display = QtDisplay();
  int event_base = 0;
  int error_base = 0;
  return display != nullptr && XRenderQueryExtension(display, &event_base, &error_base);
}

std::unique_ptr<X11Canvas> X11Canvas::For(std::uintptr_t window) {
  if (!Available()) return nullptr;
  Display* display = QtDisplay();
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return nullptr;
  // The render format has to match the window's visual, or the server refuses to create the
  // picture; a visual without one gives no canvas.
  XRenderPictFormat* format = XRenderFindVisualFormat(display, attributes.visual);
  XRenderPictFormat* argb = XRenderFindStandardFormat(display, PictStandardARGB32);
  if (format == nullptr || argb == nullptr) return nullptr;
  const Picture target = XRenderCreatePicture(display, window, format, 0, nullptr);
  return std::unique_ptr<X11Canvas>(new X11Canvas(display, window, target, argb));
}

X11Canvas::X11Canvas(void* display, unsigned long window, unsigned long target, const void* argb)
    : display_(display), window_(window), target_(target), argb_format_(argb) {}

// Frees what the canvas made on the server, the uploaded copies and the picture over the window.
// The window itself is not the canvas's and stays.
X11Canvas::~X11Canvas() {
  for (auto& [key, source] : sources_) {
    XRenderFreePicture(Dpy(display_), source.picture);
    XFreePixmap(Dpy(display_), source.pixmap);
  }
  XRenderFreePicture(Dpy(display_), target_);
  XFlush(Dpy(display_));
}

X11Canvas::Source& X11Canvas::Upload(const void* key, const QImage& image) {
  // A new key gets an entry with picture 0, which marks it as not uploaded. References into a map
  // stay valid when others are added.
  Source& source = sources_[key];
  if (source.picture != 0) return source;
  Display* display = Dpy(display_);
  const auto width = static_cast<unsigned>(image.width());
  const auto height = static_cast<unsigned>(image.height());
  source.pixmap = XCreatePixmap(display, window_, width, height, 32);
  // Describes the QImage's memory to Xlib without copying it, with its own bytes per line because
  // rows may be padded.
  XImage* pixels =
      XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 32, ZPixmap, 0,
                   const_cast<char*>(reinterpret_cast<const char*>(image.constBits())), width,
                   height, 32, static_cast<int>(image.bytesPerLine()));
  const GC gc = XCreateGC(display, source.pixmap, 0, nullptr);
  XPutImage(display, source.pixmap, gc, pixels, 0, 0, 0, 0, width, height);  // split as needed
  XFreeGC(display, gc);
  // XDestroyImage frees whatever data points to, so the pointer has to be cleared first.
  pixels->data = nullptr;  // the pixels are the image's
  XDestroyImage(pixels);
  source.picture = XRenderCreatePicture(
      display, source.pixmap, static_cast<const XRenderPictFormat*>(argb_format_), 0, nullptr);
  XRenderSetPictureFilter(display, source.picture, FilterNearest, nullptr, 0);
  // A new picture has no transform, which is the same as being drawn at its own size, so a first
  // draw at that size sends none.
  source.scaled_to = image.size();
  return source;
}

void X11Canvas::Fill(const QRect& rect, QColor color) {
  const XRenderColor render_color = RenderColor(color);
  XRenderFillRectangle(Dpy(display_), PictOpSrc, target_, &render_color, rect.x(), rect.y(),
                       static_cast<unsigned>(rect.width()), static_cast<unsigned>(rect.height()));
}

void X11Canvas::Draw(const void* key, const QImage& image, const QRect& drawn, const QRect& part) {
  // The empty checks also keep the divisions below from dividing by zero.
  if (image.isNull() || drawn.isEmpty() || part.isEmpty()) return;
  Source& source = Upload(key, image);
  Display* display = Dpy(display_);
  // The transform stays with the picture on the server, so it is sent again only when the size
  // changes. A 20 x 10 image drawn at 60 x 40 gets the factors 0.333 and 0.25: the middle of
  // target column 59 falls at 59.5 * 0.333 = 19.8, in source column 19, the last.
  if (source.scaled_to != drawn.size()) {
    // The source is sampled at the target's pixel times this: the picture's
    // size over the size it is drawn at.
    XTransform transform = {
        {{XDoubleToFixed(static_cast<double>(image.width()) / drawn.width()), 0, 0},
         {0, XDoubleToFixed(static_cast<double>(image.height()) / drawn.height()), 0},
         {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(display, source.picture, &transform);
    source.scaled_to = drawn.size();
  }
  // The source offset is in target pixels, because the transform is applied to it afterwards. With
  // the image drawn at 100, 0 and the part at 130, 10, it is 30, 10. PictOpOver expects
  // premultiplied colours.
  XRenderComposite(display, PictOpOver, source.picture, None, target_, part.x() - drawn.x(),
                   part.y() - drawn.y(), 0, 0, part.x(), part.y(),
                   static_cast<unsigned>(part.width()), static_cast<unsigned>(part.height()));
}

void X11Canvas::Flush() { XFlush(Dpy(display_)); }

}  // namespace quelmora::qt
