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
  width_ = std::max(width, width_);
  height_ = std::max(height, height_);
  if (picture_ != 0) xcb_render_free_picture(connection_, picture_);
  if (pixmap_ != 0) xcb_free_pixmap(connection_, pixmap_);
  pixmap_ = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, 32, pixmap_, root_, static_cast<std::uint16_t>(width_),
                    static_cast<std::uint16_t>(height_));
  if (gc_ == 0) {
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, pixmap_, 0, nullptr);
  }
  picture_ = xcb_generate_id(connection_);
  xcb_render_create_picture(connection_, picture_, pixmap_, argb32_, 0, nullptr);
}

void ServerPicture::Hold(const PixelView& view) {
  if (view.pixels == nullptr || view.width <= 0 || view.height <= 0) return;
  if (view.generation == generation_ && view.pixels == pixels_ && pixmap_ != 0) return;
  // Whole rows of the core's buffer: rows are `stride` pixels apart there,
  // as a ZPixmap of that width needs them, so nothing is copied.
  Grow(view.stride, view.height);
  const std::uint32_t* pixels = view.pixels;
  const std::size_t count =
      static_cast<std::size_t>(view.stride) * static_cast<std::size_t>(view.height);
  if ((xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) !=
      (std::endian::native == std::endian::big)) {
    swapped_.assign(pixels, pixels + count);
    for (std::uint32_t& pixel : swapped_) pixel = __builtin_bswap32(pixel);
    pixels = swapped_.data();
  }
  // In bands of rows that each fit in one request.
  const std::size_t row_bytes = static_cast<std::size_t>(view.stride) * 4;
  const std::size_t request_bytes =
      static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4 - 64;
  const int band = static_cast<int>(std::max<std::size_t>(1, request_bytes / row_bytes));
  for (int top = 0; top < view.height; top += band) {
    const int rows = std::min(band, view.height - top);
    xcb_put_image(
        connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_,
        static_cast<std::uint16_t>(view.stride), static_cast<std::uint16_t>(rows), 0,
        static_cast<std::int16_t>(top), 0, 32,
        static_cast<std::uint32_t>(row_bytes * static_cast<std::size_t>(rows)),
        reinterpret_cast<const std::uint8_t*>(pixels + static_cast<std::size_t>(top) *
                                                           static_cast<std::size_t>(view.stride)));
  }
  generation_ = view.generation;
  pixels_ = view.pixels;
}

}  // namespace quelmora::x11
