#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <map>
#include <memory>

namespace quelmora::qt {

// Draws into one native X window as the X server's own compositing does:
// pictures are uploaded once and then blended and scaled by the server
// (XRender), so a tick sends a few small requests and no pixels. Made for
// the saver's full screen, which changes a few rectangles many times a
// second; Qt's painter would blend on the client and upload each rectangle
// through shared memory.
class X11Canvas {
 public:
  // Whether the application runs on X11 with the render extension.
  static bool Available();
  // Null when not Available() or the window is gone.
  static std::unique_ptr<X11Canvas> For(std::uintptr_t window);
  ~X11Canvas();

  // `rect` in the colour.
  void Fill(const QRect& rect, QColor color);
  // The part `part` (window pixels) of `image` shown at `drawn`, scaled
  // from the image's size to `drawn`'s (nearest pixel). `image` is
  // premultiplied ARGB; `key` names its pixels, which must not change
  // while it is uploaded.
  void Draw(const void* key, const QImage& image, const QRect& drawn, const QRect& part);
  // Sends what was drawn.
  void Flush();

 private:
  struct Source {
    unsigned long pixmap = 0;
    unsigned long picture = 0;
    QSize scaled_to;  // the transform it holds now
  };
  X11Canvas(void* display, unsigned long window, unsigned long target, const void* argb);
  Source& Upload(const void* key, const QImage& image);

  void* display_;
  unsigned long window_;
  unsigned long target_;
  const void* argb_format_;
  std::map<const void*, Source> sources_;
};

}  // namespace quelmora::qt
