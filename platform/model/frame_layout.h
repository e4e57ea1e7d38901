#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/model/form.h"
#include "platform/user32.h"

// What a form's frame shows, computed once for every backend: pixel
// rectangles, stretched pictures, what changed, which image a click hits and
// the tab order. A backend turns it into windows and pixels.
namespace quelmora {

// A rectangle of device pixels; empty when either side is not positive.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool Contains(Point point) const {
    return !empty() && point.x >= x && point.x < right() && point.y >= y && point.y < bottom();
  }
  // Whether every pixel of `inner` lies in this rectangle; an empty one
  // lies anywhere.
  bool Contains(const PixelRect& inner) const {
    return inner.empty() ||
           (inner.x >= x && inner.y >= y && inner.right() <= right() && inner.bottom() <= bottom());
  }
  // The smallest rectangle holding both; an empty one adds nothing.
  PixelRect Union(const PixelRect& other) const;
  // The part of this rectangle that lies in `other`; empty when none does.
  PixelRect Intersection(const PixelRect& other) const;
  bool Intersects(const PixelRect& other) const { return !Intersection(other).empty(); }
  // What of this rectangle lies outside `hole`, as at most four rectangles
  // (the bands above and below the hole, then left and right of it), added
  // to `out`; nothing when the hole holds it all.
  void Subtract(const PixelRect& hole, std::vector<PixelRect>& out) const;
  bool operator==(const PixelRect&) const = default;
};

// Adds `rect` to the rectangles waiting to be drawn: one already holding it
// takes it, and it is merged with every one it overlaps (until none does), so
// that no pixel is drawn twice in one round. The vector's room is reused.
void AddDamage(std::vector<PixelRect>& pending, PixelRect rect);

// Premultiplied 0xAARRGGBB pixels, row-major: the top-left `width` x
// `height` of rows `stride` pixels apart. The memory is the cache's, valid
// until the cache next changes the buffer; `generation` changes whenever
// the pixels do.
struct PixelView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int capacity_rows = 0;  // rows the memory holds, at least `height`
  std::uint64_t generation = 0;
  bool opaque = false;  // every pixel's alpha full: drawn over anything, it is a copy

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                  static_cast<std::size_t>(x)];
  }
};

// 0xAARRGGBB with its colour channels scaled by its alpha.
std::uint32_t Premultiplied(std::uint32_t argb);
// `source` over `target`, both premultiplied.
std::uint32_t SourceOver(std::uint32_t source, std::uint32_t target);

// The pictures a frame draws, premultiplied once per picture (and let go
// once nothing else holds the picture), and each stretched image scaled to
// its size once per (picture, size). A zooming
// picture changes size at every tick: it is scaled into the same buffer,
// which grows only when it must, so steady drawing allocates nothing.
class PictureCache {
 public:
  // `picture` at its natural size.
  PixelView Natural(const Picture& picture);
  // The picture of `image` scaled to `width` x `height` without smoothing:
  // target pixel (x, y) shows the source pixel under its centre, source
  // column (2x + 1) * w / 2W and row (2y + 1) * h / 2H.
  PixelView Stretched(const Image& image, int width, int height);

 private:
  struct NaturalPixels {
    std::shared_ptr<const PictureData> source;  // kept alive while cached
    // Premultiplied: the source's own pixels when it is opaque, else these.
    const std::uint32_t* pixels = nullptr;
    std::vector<std::uint32_t> premultiplied;
    std::uint64_t generation = 0;
    bool opaque = false;
  };
  struct Scaled {
    std::uint64_t source_generation = 0;  // the natural pixels it was scaled from
    int width = 0;
    int height = 0;
    int stride = 0;
    int capacity_rows = 0;
    std::uint64_t generation = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<int> columns;  // which source column each target column shows
  };
  const NaturalPixels& NaturalOf(const Picture& picture);

  std::map<const PictureData*, NaturalPixels> natural_;
  std::map<const Control*, Scaled> scaled_;
  std::uint64_t next_generation_ = 1;
};

// The source pixel a stretched picture shows at `target` (a column or a row)
// of `target_size`, from a picture `source_size` long: the one under the
// target pixel's centre, (2 * target + 1) * source_size / (2 * target_size).
int StretchSource(int target, int target_size, int source_size);

// Rows [first_row, first_row + rows) of `natural` scaled to `width` x
// `height` by PictureCache::Stretched's rule, into `out` (rows `out_stride`
// pixels apart); `columns` is scratch room for `width` entries. For a backend
// that stretches pictures where it draws them from (a display server's
// pixmap, a bitmap of its own), so that no other copy is held.
void StretchRows(const PixelView& natural, int width, int height, int first_row, int rows,
                 std::uint32_t* out, int out_stride, int* columns);
// StretchRows in two steps, for a backend that draws a scaled picture a part
// at a time: the source column of each of `width` target columns, once; then
// rows of the picture scaled to `height` rows, each the `count` columns that
// `columns` gives (a part of what StretchColumns made, from any column).
void StretchColumns(int width, int source_width, int* columns);
void StretchRowsFrom(const PixelView& natural, int height, int first_row, int rows,
                     const int* columns, int count, std::uint32_t* out, int out_stride);

// One thing a frame draws, bottom to top.
struct FrameItem {
  enum class Kind {
    kShape,    // a shape control: the backend paints its design in `rect`
    kOutline,  // a one-pixel black frame just inside `rect` (an image's border)
    kPicture,  // `pixels` drawn at `rect`'s top-left, `rect`'s size, source over
  };
  Kind kind;
  const Control* control;
  PixelRect rect;
  PixelView pixels;  // kPicture only
  // kPicture with FrameLayout::Stretching::kByBackend: `pixels` is the
  // natural picture, to be shown scaled to `rect`'s size (StretchRows).
  bool stretch = false;
};

// The layout of one form at the screen's density.
class FrameLayout {
 public:
  // Who scales stretched pictures: the layout (the items carry the scaled
  // pixels), or the backend (they carry the natural ones; see StretchRows).
  enum class Stretching { kInLayout, kByBackend };
  FrameLayout(const Form& form, double twips_per_pixel,
              Stretching stretching = Stretching::kInLayout);

  const Form& form() const { return form_; }
  double twips_per_pixel() const { return twips_per_pixel_; }
  // Twips to device pixels, to the nearest.
  int ToPixels(double twips) const;
  // Where `control` lies in the form's client area.
  PixelRect RectOf(const Control& control) const;
  // The form's own window rectangle, at its Left and Top.
  PixelRect FormRect() const;

  // The items of the frame in drawing order, those outside `dirty` left
  // out; the vector is reused, so steady drawing allocates nothing.
  const std::vector<FrameItem>& ItemsIn(const PixelRect& dirty);
  // The image a click at `pixel` lands on: the topmost visible one, or null.
  Image* ImageAt(Point pixel) const;
  // The controls with a window of their own that Tab steps through, in order.
  std::vector<const Control*> TabOrder() const;
  // What to repaint after `change` of `control`: where an image was last
  // drawn and where it is now, apart; nothing when a set moved nothing
  // (unless the picture itself changed) or the control is not drawn on the
  // form. Up to two rectangles; the empty ones are unused.
  std::array<PixelRect, 2> Damage(const Control& control, ControlChange change);
  // The same, put off: notes `change` of `control`, whose damage TakeDamage
  // then gives once for all the changes noted since, so that a move (a Left
  // and a Top) damages where the image was and where it ends, not where it
  // passed between them. For views that draw later than the changes come.
  void NoteChange(const Control& control, ControlChange change);
  // Appends the damage of the changes noted since the last call to
  // `damage` (empty rectangles left out).
  void TakeDamage(std::vector<PixelRect>& damage);

 private:
  const Form& form_;
  double twips_per_pixel_;
  Stretching stretching_;
  PictureCache pictures_;
  std::vector<FrameItem> items_;
  std::map<const Control*, PixelRect> painted_;  // where each image was last drawn
  struct Noted {
    const Control* control;
    ControlChange change;  // kPicture if any change noted was one
  };
  std::vector<Noted> noted_;  // each control once, in the order first noted
};

// Whether `kind` is drawn by the frame rather than being a window of its own.
bool DrawnOnForm(ControlKind kind);

// A frame in a plain pixel buffer: the reference a backend's drawing is
// compared with. Premultiplied 0xAARRGGBB, alpha 255 everywhere.
struct FrameImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The form's colour, then every picture and outline of the frame, composed
// source over, with no toolkit. Shapes are left out: a backend draws those
// with its own antialiasing, and the saver form has none.
FrameImage RenderFrame(FrameLayout& layout, int width, int height);

}  // namespace quelmora
