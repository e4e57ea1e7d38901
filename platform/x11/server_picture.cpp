#include "platform/x11/server_picture.h"

#include <algorithm>
#include <bit>

namespace quelmora::x11 {

ServerPicture::~ServerPicture() {
  if (picture_ != 0) xcb_render_free_picture(connection_, picture_);
  if (gc_ != 0) xcb_free_gc(connection_, gc_);
  if (pixmap_ != 0) xcb_free_pixmap(connection_, pixmap_);
}

void ServerPicture::Grow(int width, int height) {
  if (width <= width_ && height <= height_ && pixmap_ != 0) return;
  // By half as much again at least, so that a zoom remakes it a few times,
  // not at each step; the memory is the server's.
  if (width > width_) width_ = std::max(width, width_ * 3 / 2);
  if (height > height_) height_ = std::max(height, height_ * 3 / 2);
  if (picture_ != 0) xcb_render_free_picture(connection_, picture_);
  if (pixmap_ != 0) xcb_free_pixmap(connection_, pixmap_);
  pixmap_ = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, 32, pixmap_, root_, static_cast<std::uint16_t>(width_),
                    static_cast<std::uint16_t>(height_));
  if (gc_ == 0) {
    gc_ = xcb_generate_id(connection_);
    const std::uint32_t no_exposures = 0;  // copies within the pixmap tell nothing back
    xcb_create_gc(connection_, gc_, pixmap_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  }
  picture_ = xcb_generate_id(connection_);
  xcb_render_create_picture(connection_, picture_, pixmap_, argb32_, 0, nullptr);
}

namespace {

// Pixels a band of swapped rows holds: 64 KiB, or one row of a wider picture.
constexpr std::size_t kBandPixels = 16 * 1024;
// The scratch of a stretch's columns is made at least this wide.
constexpr int kWidestScaled = 4096;

bool ServerWantsOtherByteOrder(xcb_connection_t* connection) {
  return (xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) !=
         (std::endian::native == std::endian::big);
}

}  // namespace

void ServerPicture::Put(const std::uint32_t* pixels, int stride_pixels, int top, int rows) {
  const auto stride = static_cast<std::size_t>(stride_pixels);
  // In bands of rows that each fit in one request (and in scratch_.band when swapped).
  const std::size_t row_bytes = static_cast<std::size_t>(stride) * 4;
  // A connection in error tells no length (0): nothing goes out on it.
  const std::size_t request_limit =
      static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
  if (request_limit <= 64) return;
  const std::size_t request_bytes = request_limit - 64;
  const bool swap = ServerWantsOtherByteOrder(connection_);
  std::size_t band_rows = std::max<std::size_t>(1, request_bytes / row_bytes);
  if (swap) band_rows = std::min(band_rows, std::max<std::size_t>(1, kBandPixels / stride));
  for (int done = 0; done < rows;) {
    const int count = std::min(static_cast<int>(band_rows), rows - done);
    const std::uint32_t* from = pixels + static_cast<std::size_t>(done) * stride;
    const std::size_t total = static_cast<std::size_t>(count) * stride;
    if (swap) {
      if (scratch_.band.size() < total) scratch_.band.resize(total);
      for (std::size_t i = 0; i < total; ++i) scratch_.band[i] = __builtin_bswap32(from[i]);
      from = scratch_.band.data();
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_,
                  static_cast<std::uint16_t>(stride_pixels), static_cast<std::uint16_t>(count), 0,
                  static_cast<std::int16_t>(top + done), 0, 32,
                  static_cast<std::uint32_t>(total * 4),
                  reinterpret_cast<const std::uint8_t*>(from));
    done += count;
  }
}

void ServerPicture::Hold(const PixelView& view) {
  if (view.pixels == nullptr || view.width <= 0 || view.height <= 0) return;
  if (Holds(view)) return;
  // Whole rows of the core's buffer: rows are `stride` pixels apart there,
  // as a ZPixmap of that width needs them, so nothing is copied.
  Grow(view.stride, view.height);
  Put(view.pixels, view.stride, 0, view.height);
  generation_ = view.generation;
  pixels_ = view.pixels;
  scaled_width_ = scaled_height_ = 0;
  left_ = Left::kNone;
}

void ServerPicture::StretchLines(const LineStretch& stretch, xcb_render_picture_t target,
                                 std::uint8_t op, xcb_drawable_t copy_into) const {
  const bool rows = stretch.rows;
  const auto span = static_cast<std::uint16_t>(stretch.span_length);
  const auto span_start = static_cast<std::int16_t>(stretch.span_start);
  bool transformed = false;
  for (int line = stretch.first; line < stretch.last;) {
    const int source = StretchSource(line, stretch.count, stretch.source_count);
    int run = 1;
    while (line + run < stretch.last &&
           StretchSource(line + run, stretch.count, stretch.source_count) == source) {
      ++run;
    }
    const int x = stretch.origin.x + (rows ? stretch.span_start : line);
    const int y = stretch.origin.y + (rows ? line : stretch.span_start);
    const auto at_x = static_cast<std::int16_t>(x), at_y = static_cast<std::int16_t>(y);
    if (run == 1 && copy_into != 0) {
      // One line from one: a plain copy, the cheapest request there is.
      const auto from = static_cast<std::int16_t>(source);
      if (rows) {
        xcb_copy_area(connection_, pixmap_, copy_into, gc_, span_start, from, at_x, at_y, span, 1);
      } else {
        xcb_copy_area(connection_, pixmap_, copy_into, gc_, from, span_start, at_x, at_y, 1, span);
      }
    } else {
      // A run of lines that all show one: a transform that holds the other
      // coordinate at the middle of that line fills the run in one request.
      const std::int32_t held = (source << 16) + (1 << 15);
      const xcb_render_transform_t hold =
          rows ? xcb_render_transform_t{1 << 16, 0, 0, 0, 0, held, 0, 0, 1 << 16}
               : xcb_render_transform_t{0, 0, held, 0, 1 << 16, 0, 0, 0, 1 << 16};
      xcb_render_set_picture_transform(connection_, picture_, hold);
      transformed = true;
      const auto extent = static_cast<std::uint16_t>(run);
      xcb_render_composite(connection_, op, picture_, XCB_NONE, target, rows ? span_start : 0,
                           rows ? 0 : span_start, 0, 0, at_x, at_y, rows ? span : extent,
                           rows ? extent : span);
    }
    line += run;
  }
  if (transformed) {
    const xcb_render_transform_t identity = {1 << 16, 0, 0, 0, 1 << 16, 0, 0, 0, 1 << 16};
    xcb_render_set_picture_transform(connection_, picture_, identity);
  }
}

bool ServerPicture::ScaledOnServer(const PixelView& natural, int width, int height) {
  return std::int64_t{width} * height >= std::int64_t{natural.width} * natural.height;
}

void ServerPicture::HoldScaled(const PixelView& natural, int width, int height,
                               const ServerPicture& source) {
  if (natural.pixels == nullptr || width <= 0 || height <= 0) return;
  if (Holds(natural, width, height) || !source.Holds(natural)) return;
  // Rows first or columns first, whichever leaves the smaller picture here.
  const bool rows_first =
      std::int64_t{natural.width} * height <= std::int64_t{width} * natural.height;
  Grow(rows_first ? natural.width : width, rows_first ? height : natural.height);
  LineStretch first{rows_first,
                    rows_first ? height : width,
                    rows_first ? natural.height : natural.width,
                    0,
                    rows_first ? height : width,
                    {0, 0},
                    0,
                    rows_first ? natural.width : natural.height};
  source.StretchLines(first, picture_, XCB_RENDER_PICT_OP_SRC, pixmap_);
  Scaled(natural, width, height);
  left_ = rows_first ? Left::kColumns : Left::kRows;
  left_source_count_ = rows_first ? natural.width : natural.height;
}

void ServerPicture::DrawPart(xcb_render_picture_t target, std::uint8_t op, const PixelRect& at,
                             const PixelRect& part) {
  if (left_ == Left::kNone) {
    xcb_render_composite(
        connection_, op, picture_, XCB_NONE, target, static_cast<std::int16_t>(part.x - at.x),
        static_cast<std::int16_t>(part.y - at.y), 0, 0, static_cast<std::int16_t>(part.x),
        static_cast<std::int16_t>(part.y), static_cast<std::uint16_t>(part.width),
        static_cast<std::uint16_t>(part.height));
    return;
  }
  // The second step of the stretch, straight into the target, for the lines
  // of the part only.
  const bool rows = left_ == Left::kRows;
  const LineStretch second{rows,
                           rows ? at.height : at.width,
                           left_source_count_,
                           rows ? part.y - at.y : part.x - at.x,
                           rows ? part.bottom() - at.y : part.right() - at.x,
                           {at.x, at.y},
                           rows ? part.x - at.x : part.y - at.y,
                           rows ? part.width : part.height};
  StretchLines(second, target, op, 0);
}

void ServerPicture::PutScaled(const PixelView& natural, int width, int height) {
  if (natural.pixels == nullptr || width <= 0 || height <= 0) return;
  if (Holds(natural, width, height)) return;
  Grow(width, height);
  // In bands of rows, each sampled by the core's rule into the same scratch
  // rows: the program never holds the whole scaled picture.
  const auto stride = static_cast<std::size_t>(width);
  const int band_rows = static_cast<int>(std::max<std::size_t>(1, kBandPixels / stride));
  // Made once at the size any band fits in, and for the widest picture a
  // screen shows, so that a zoom allocates nothing at its steps.
  if (scratch_.scaled.size() < std::max(stride, kBandPixels)) {
    scratch_.scaled.resize(std::max(stride, kBandPixels));
  }
  if (scratch_.columns.size() < stride) {
    scratch_.columns.resize(std::max(stride, std::size_t{kWidestScaled}));
  }
  for (int top = 0; top < height; top += band_rows) {
    const int rows = std::min(band_rows, height - top);
    StretchRows(natural, width, height, top, rows, scratch_.scaled.data(), width,
                scratch_.columns.data());
    Put(scratch_.scaled.data(), width, top, rows);
  }
  Scaled(natural, width, height);
}

void ServerPicture::Scaled(const PixelView& natural, int width, int height) {
  left_ = Left::kNone;
  generation_ = natural.generation;
  pixels_ = natural.pixels;
  scaled_width_ = width;
  scaled_height_ = height;
}

}  // namespace quelmora::x11
