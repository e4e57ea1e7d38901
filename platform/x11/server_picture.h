#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/model/frame_layout.h"

namespace quelmora::x11 {

// A picture's pixels held by the X server, in a 32-bit pixmap that only
// grows, so that compositing it is one request and the pixels cross the
// connection once per change (per generation of the core's pixels, or per
// width of a stretched picture). Of a stretched picture the server holds
// each source row scaled to the width (StretchRows), and every target row
// is composited from the row it shows: the scaling stays the core's, and
// neither side holds the picture at its full size.
class ServerPicture {
 public:
  // The rows being scaled or swapped on their way, shared by the pictures of
  // a view (one upload at a time) and reused.
  struct Scratch {
    std::vector<std::uint32_t> band;
    std::vector<int> columns;
  };

  ServerPicture(xcb_connection_t* connection, xcb_window_t root, xcb_render_pictformat_t argb32,
                Scratch& scratch)
      : connection_(connection), root_(root), argb32_(argb32), scratch_(scratch) {}
  ~ServerPicture();
  ServerPicture(const ServerPicture&) = delete;
  ServerPicture& operator=(const ServerPicture&) = delete;

  // Makes the server hold `view`'s pixels, unless it already holds this
  // generation of them.
  void Hold(const PixelView& view);
  // Draws the part `part` of `natural` stretched to fill `rect` (both in
  // `target`'s pixels), source over.
  void CompositeStretched(const PixelView& natural, const PixelRect& rect, const PixelRect& part,
                          xcb_render_picture_t target);
  xcb_render_picture_t picture() const { return picture_; }
  // Whether it holds this generation of `view`'s pixels already: as they
  // are (`stretched_width` 0), or their rows scaled to that width.
  bool Holds(const PixelView& view, int stretched_width) const {
    return pixmap_ != 0 && view.pixels == pixels_ && view.generation == generation_ &&
           stretched_width == stretched_width_;
  }

 private:
  void Grow(int width, int height);
  // Rows [top, top + rows) of the pixmap from `pixels` (`stride` pixels a row).
  void Put(const std::uint32_t* pixels, int stride, int top, int rows);

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_render_pictformat_t argb32_;
  xcb_pixmap_t pixmap_ = 0;
  xcb_gcontext_t gc_ = 0;
  xcb_render_picture_t picture_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::uint64_t generation_ = 0;
  const std::uint32_t* pixels_ = nullptr;
  int stretched_width_ = 0;  // 0 unless the pixmap holds a stretched picture's rows
  Scratch& scratch_;
};

}  // namespace quelmora::x11
