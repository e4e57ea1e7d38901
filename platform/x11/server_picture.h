#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/model/frame_layout.h"

namespace quelmora::x11 {

// A picture's pixels held by the X server, in a 32-bit pixmap that only
// grows, so that compositing it is one request. A picture's own pixels cross
// the connection once per generation of the core's pixels. A picture scaled
// up is made by the server from the one it holds at the natural size, with
// nothing sent but the copies' requests: its rows or columns are stretched
// into this pixmap (HoldScaled), and the other side as it is drawn
// (DrawPart), so that each shown pixel is written once, where it shows. One
// scaled down is sampled here and sent (PutScaled), so that its pixels cross
// once, at the size shown. Both by the core's rule, and neither side holds a
// scaled picture larger than it shows, nor the program any whole.
class ServerPicture {
 public:
  // Rows swapped to the server's byte order on their way, shared by the
  // pictures of a view (one upload at a time) and reused.
  struct Scratch {
    std::vector<std::uint32_t> band;
    std::vector<std::uint32_t> scaled;  // a band of scaled rows on their way
    std::vector<int> columns;           // the source column of each target column
  };

  // Whether `natural` at `width` x `height` is best made by the server's
  // copies (HoldScaled): when it shows at least as many pixels as it has.
  static bool ScaledOnServer(const PixelView& natural, int width, int height);

  ServerPicture(xcb_connection_t* connection, xcb_window_t root, xcb_render_pictformat_t argb32,
                Scratch& scratch)
      : connection_(connection), root_(root), argb32_(argb32), scratch_(scratch) {}
  ~ServerPicture();
  ServerPicture(const ServerPicture&) = delete;
  ServerPicture& operator=(const ServerPicture&) = delete;

  // Makes the server hold `view`'s pixels, unless it already holds this
  // generation of them.
  void Hold(const PixelView& view);
  // Makes it hold `natural` stretched to `width` x `height` as the core
  // stretches pictures (StretchSource), copied on the server from `source`,
  // which holds `natural` (Hold). It holds the first step: the side whose
  // stretch leaves the smaller picture; DrawPart stretches the other.
  void HoldScaled(const PixelView& natural, int width, int height, const ServerPicture& source);
  // Makes it hold `natural` stretched to `width` x `height`, sampled here.
  void PutScaled(const PixelView& natural, int width, int height);
  // The Render picture of its pixmap, as it holds it (the first step only of
  // a stretch made on the server).
  xcb_render_picture_t picture() const { return picture_; }
  // Draws `part` of what it holds, shown at `at`, into `target` with `op`.
  void DrawPart(xcb_render_picture_t target, std::uint8_t op, const PixelRect& at,
                const PixelRect& part);
  // Whether it holds this generation of `view`'s pixels already: as they
  // are (`width` and `height` 0), or stretched to that size.
  bool Holds(const PixelView& view, int width = 0, int height = 0) const {
    return pixmap_ != 0 && view.pixels == pixels_ && view.generation == generation_ &&
           width == scaled_width_ && height == scaled_height_;
  }

 private:
  // Lines [first, last) of a stretch of `source_count` lines to `count`
  // (rows when `rows`, else columns), each from this pixmap's line that the
  // core's stretch shows there. Line 0 lies at `origin` of the target; along
  // the lines, the part from `span_start` for `span_length` pixels of each.
  struct LineStretch {
    bool rows;
    int count;
    int source_count;
    int first;
    int last;
    Point origin;
    int span_start;
    int span_length;
  };
  // Into `target` with `op`; a line from one line with a plain copy when
  // `copy_into` (a pixmap of this one's depth) is the target's drawable.
  void StretchLines(const LineStretch& stretch, xcb_render_picture_t target, std::uint8_t op,
                    xcb_drawable_t copy_into) const;
  void Grow(int width, int height);
  // Rows [top, top + rows) of the pixmap from `pixels` (`stride` pixels a row).
  void Put(const std::uint32_t* pixels, int stride, int top, int rows);
  void Scaled(const PixelView& natural, int width, int height);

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
  // 0 unless the pixmap holds a stretched picture: its size.
  int scaled_width_ = 0;
  int scaled_height_ = 0;
  // Which side of a stretch is still to be made as it is drawn, and from how
  // many lines: none (0) when the pixmap holds what shows.
  enum class Left { kNone, kRows, kColumns } left_ = Left::kNone;
  int left_source_count_ = 0;
  Scratch& scratch_;
};

}  // namespace quelmora::x11
