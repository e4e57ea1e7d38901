#pragma once

#include <cstdint>
#include <memory>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace quelmora::wayland {

// Premultiplied 0xAARRGGBB pixels in memory shared with the compositor, as
// one wl_buffer of exactly its size: rows `width` pixels apart. Busy from the
// commit it is attached in until the compositor releases it; it is written
// or resized only when not. Its memory is only as large as it has had to be,
// and only the part in use stays resident (none, once read, if so asked).
class ShmBuffer {
 public:
  // Null when the memory cannot be had, with errno saying why. An `opaque`
  // buffer's top bytes are no alpha (XRGB8888): what it shows the
  // compositor copies, blending nothing beneath.
  static std::unique_ptr<ShmBuffer> Make(wl_shm* shm, int width, int height, bool opaque = false);
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  // Makes the buffer `width` x `height` (not busy); false when the memory
  // cannot be had (errno says why), and then it is as it was.
  bool Resize(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t* pixels() { return pixels_; }
  wl_buffer* buffer() const { return buffer_; }
  bool busy() const { return busy_; }
  // Attached to a surface: the compositor reads it until it says otherwise.
  // With `let_go_when_read`, its memory is let go then (the compositor has
  // its own copy), and its pixels are zero until written again.
  void MarkAttached(bool let_go_when_read = false) {
    busy_ = true;
    let_go_when_read_ = let_go_when_read;
  }

 private:
  ShmBuffer(int fd, wl_shm_pool* pool, std::uint32_t* pixels, std::size_t capacity, bool opaque);
  void MakeBuffer(int width, int height);
  // Lets the memory from byte `from` on go, so that it stops being resident.
  void LetGo(std::size_t from);

  int fd_;
  wl_shm_pool* pool_;
  std::uint32_t* pixels_;
  std::size_t capacity_;  // bytes of the memory and the pool
  wl_buffer* buffer_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool opaque_;
  bool busy_ = false;
  bool let_go_when_read_ = false;
};

}  // namespace quelmora::wayland
