#pragma once

#include <cstdint>
#include <memory>

struct wl_buffer;
struct wl_shm;

namespace quelmora::wayland {

// Premultiplied 0xAARRGGBB pixels in memory shared with the compositor, as
// one wl_buffer: rows `width` pixels apart. Busy from the commit it is
// attached in until the compositor releases it; it is written only when not.
class ShmBuffer {
 public:
  // Null when the memory cannot be had.
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t* pixels() { return pixels_; }
  wl_buffer* buffer() const { return buffer_; }
  bool busy() const { return busy_; }
  // Attached to a surface: the compositor reads it until it says otherwise.
  void MarkAttached() { busy_ = true; }

 private:
  ShmBuffer(wl_buffer* buffer, std::uint32_t* pixels, int width, int height);

  wl_buffer* buffer_;
  std::uint32_t* pixels_;
  int width_;
  int height_;
  bool busy_ = false;
};

}  // namespace quelmora::wayland
