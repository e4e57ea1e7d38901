#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace quelmora::wayland {

// Premultiplied 0xAARRGGBB pixels in memory shared with the compositor, as
// one wl_buffer: rows `width` pixels apart. Busy from the commit it is
// attached in until the compositor releases it; it is written or refitted
// only when not. A buffer is mapped once and kept: it is made again only to
// grow or to change format, so that a picture changing size at each tick
// makes no new objects, and draws into a part of it that a viewport crops.
class ShmBuffer {
 public:
  // Null when the memory cannot be had, with errno saying why. An `opaque`
  // buffer's top bytes are no alpha (XRGB8888): what it shows the
  // compositor copies, blending nothing beneath.
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height, bool opaque = false);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  // Room for `width` x `height` (not busy) in the format asked for; false
  // when the memory cannot be had (errno says why), and then it is as it
  // was. A buffer is made again only when it must grow (or change format).
  bool Fit(int width, int height, bool opaque);

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t* pixels() { return pixels_; }
  wl_buffer* buffer() const { return buffer_; }
  bool busy() const { return busy_; }
  // Whether its memory holds pages written since it was last let go.
  bool resident() const { return resident_bytes_ > 0; }
  std::size_t resident_bytes() const { return resident_bytes_; }
  // Attached to a surface, its first `rows` rows written: the compositor
  // reads it until it says otherwise.
  void MarkAttached(int rows);
  // Gives its memory back, so that it stops being resident; its pixels
  // are zero until written again.
  void LetGo();
  // A new wl_buffer of the same memory, `width` x `height` from pixel
  // (x, y), the caller's to destroy. The compositor takes its rows to be
  // whole: its top row plus `height` rows must lie within the buffer.
  wl_buffer* MakeView(int x, int y, int width, int height) const;
  // Told each time the compositor releases the buffer.
  void OnRelease(void (*released)(void* context, ShmBuffer& buffer), void* context) {
    released_ = released;
    released_context_ = context;
  }

 private:
  ShmBuffer(int fd, wl_shm_pool* pool, std::uint32_t* pixels, std::size_t capacity, bool opaque);
  void MakeBuffer(int width, int height);

  int fd_;
  wl_shm_pool* pool_;
  std::uint32_t* pixels_;
  std::size_t capacity_;  // bytes of the memory and the pool
  wl_buffer* buffer_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool opaque_;
  bool busy_ = false;
  std::size_t resident_bytes_ = 0;
  void (*released_)(void*, ShmBuffer&) = nullptr;
  void* released_context_ = nullptr;
};

}  // namespace quelmora::wayland
