#include "platform/x11/server_picture.h"

#include "platform/services/picture_reader.h"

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

// At least `size` entries, growing by half as much again at least, so that a
// widening picture allocates a few times rather than at each step.
template <typename T>
void GrowBy(std::vector<T>& buffer, std::size_t size) {
  if (buffer.size() < size) {
    buffer.resize(
        std::min(std::max(size, buffer.size() * 3 / 2), std::max(size, buffer.capacity())));
  }
}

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
      GrowBy(scratch_.band, total);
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
  if (Holds(view, 0)) return;
  // Whole rows of the core's buffer: rows are `stride` pixels apart there,
  // as a ZPixmap of that width needs them, so nothing is copied.
  Grow(view.stride, view.height);
  Put(view.pixels, view.stride, 0, view.height);
  generation_ = view.generation;
  pixels_ = view.pixels;
  stretched_width_ = 0;
}

void ServerPicture::CompositeStretched(const PixelView& natural, const PixelRect& rect,
                                       const PixelRect& part, xcb_render_picture_t target) {
  if (natural.pixels == nullptr || rect.empty() || part.empty()) return;
  if (!Holds(natural, rect.width)) {
    // Each source row scaled to the width, once per width: the height
    // costs nothing to change.
    Grow(rect.width, natural.height);
    const std::size_t count =
        static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(natural.height);
    // Room for the widest picture a screen shows, reserved (not touched)
    // once, so that a widening zoom allocates nothing.
    if (scratch_.band.capacity() < count) {
      scratch_.band.reserve(
          std::max(count, std::size_t{kLargestPictureSide} *
                              static_cast<std::size_t>(std::min(natural.height, 256))));
      scratch_.columns.reserve(
          std::max<std::size_t>(static_cast<std::size_t>(rect.width), kLargestPictureSide));
    }
    GrowBy(scratch_.band, count);
    GrowBy(scratch_.columns, static_cast<std::size_t>(rect.width));
    // At the source's own height, target row r is source row r.
    StretchRows(natural, rect.width, natural.height, 0, natural.height, scratch_.band.data(),
                rect.width, scratch_.columns.data());
    Put(scratch_.band.data(), rect.width, 0, natural.height);
    generation_ = natural.generation;
    pixels_ = natural.pixels;
    stretched_width_ = rect.width;
  }
  // The target rows that show one source row take it from that row alone:
  // a transform that keeps x and holds y at the row's middle.
  const int bottom = part.bottom();
  for (int y = part.y; y < bottom;) {
    const int source_row = StretchSource(y - rect.y, rect.height, natural.height);
    int rows = 1;
    while (y + rows < bottom &&
           StretchSource(y + rows - rect.y, rect.height, natural.height) == source_row) {
      ++rows;
    }
    const xcb_render_transform_t hold_row = {
        1 << 16, 0, 0, 0, 0, (source_row << 16) + (1 << 15), 0, 0, 1 << 16};
    xcb_render_set_picture_transform(connection_, picture_, hold_row);
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_OVER, picture_, XCB_NONE, target,
                         static_cast<std::int16_t>(part.x - rect.x), 0, 0, 0,
                         static_cast<std::int16_t>(part.x), static_cast<std::int16_t>(y),
                         static_cast<std::uint16_t>(part.width), static_cast<std::uint16_t>(rows));
    y += rows;
  }
}

}  // namespace quelmora::x11
