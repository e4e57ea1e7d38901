/*
 * Shares pixel memory with the compositor through an anonymous file that is both mapped here and
 * wrapped in a Wayland pool. One buffer at a time covers the pool from its start; growing extends
 * the file, the mapping and the pool, then replaces that buffer. A buffer is busy from being
 * marked attached until the compositor's release event.
 */
#include "platform/wayland/shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace quelmora::wayland {
namespace {

std::size_t BytesOf(int width, int height) {
  // Widened before multiplying: 40000 by 20000 pixels take 3.2 billion bytes, which would overflow
  // an int.
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::uint32_t);
}

}  // namespace

std::unique_ptr<ShmBuffer> ShmBuffer::Make(wl_shm* shm, int width, int height, bool opaque) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t size = BytesOf(width, height);
  // The protocol carries pool sizes as signed 32-bit numbers.
  if (size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  const int fd = ::memfd_create("quelmora-buffer", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* memory = MAP_FAILED;
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
    memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (memory == MAP_FAILED) {
    const int error = errno;  // the caller's to read
    ::close(fd);
    errno = error;
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
  auto made = std::unique_ptr<ShmBuffer>(
      new ShmBuffer(fd, pool, static_cast<std::uint32_t*>(memory), size, opaque));
  made->MakeBuffer(width, height);
  return made;
}

ShmBuffer::ShmBuffer(int fd, wl_shm_pool* pool, std::uint32_t* pixels, std::size_t capacity,
                     bool opaque)
    : fd_(fd), pool_(pool), pixels_(pixels), capacity_(capacity), opaque_(opaque) {}

ShmBuffer::~ShmBuffer() {
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  wl_shm_pool_destroy(pool_);
  ::munmap(pixels_, capacity_);
  ::close(fd_);
}

void ShmBuffer::MakeBuffer(int width, int height) {
  // The old buffer's release can no longer arrive once it is destroyed, so the busy flag is reset
  // below for the new one.
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  buffer_ = wl_shm_pool_create_buffer(pool_, 0, width, height, width * 4,
                                      opaque_ ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888);
  static const wl_buffer_listener kEvents = {
      .release =
          [](void* data, wl_buffer*) {
            auto& self = *static_cast<ShmBuffer*>(data);
            self.busy_ = false;
            if (self.released_ != nullptr) self.released_(self.released_context_, self);
          },
  };
  // The listener keeps this object's address, so the object must stay where it is while the buffer
  // lives.
  wl_buffer_add_listener(buffer_, &kEvents, this);
  width_ = width;
  height_ = height;
  busy_ = false;
}

wl_buffer* ShmBuffer::MakeView(int x, int y, int width, int height) const {
  // The offset is in bytes: in a buffer 100 wide, (10, 2) is pixel 210, byte 840. The view keeps
  // the full row stride and has no release listener here.
  return wl_shm_pool_create_buffer(pool_, (y * width_ + x) * 4, width, height, width_ * 4,
                                   opaque_ ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888);
}

void ShmBuffer::MarkAttached(int rows) {
  busy_ = true;
  const std::size_t written = BytesOf(width_, rows);
  // Keeps the largest extent attached since the memory was last let go.
  if (written > resident_bytes_) resident_bytes_ = written;
}

void ShmBuffer::LetGo() {
  // Nothing marked since the last time means no pages to give back. Otherwise the hole frees them
  // while the file keeps its length, and later reads see zeros.
  if (resident_bytes_ == 0) return;
  ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(capacity_));
  resident_bytes_ = 0;
}

bool ShmBuffer::Fit(int width, int height, bool opaque) {
  if (width <= 0 || height <= 0) return false;
  if (width <= width_ && height <= height_ && opaque == opaque_) return true;
  // Each side the larger of what it was and what is asked: no wider than
  // it must be, since every row drawn is resident to the buffer's width.
  // The memory grows by half again, so that a zoom remaps it now and then.
  const int new_width = std::max(width_, width);
  const int new_height = std::max(height_, height);
  const std::size_t size = BytesOf(new_width, new_height);
  if (size > static_cast<std::size_t>(INT32_MAX)) return false;
  if (size > capacity_) {
    // From 8 MB, a need for 9 MB grows to 12; if half again passes the 32-bit limit, the exact
    // size is used.
    std::size_t grown = std::max(size, capacity_ + capacity_ / 2);
    if (grown > static_cast<std::size_t>(INT32_MAX)) grown = size;
    if (::ftruncate(fd_, static_cast<off_t>(grown)) != 0) return false;
    // The mapping may move, so pixel pointers taken earlier are stale after a successful growth.
    void* memory = ::mremap(pixels_, capacity_, grown, MREMAP_MAYMOVE);
    if (memory == MAP_FAILED) return false;
    pixels_ = static_cast<std::uint32_t*>(memory);
    capacity_ = grown;
    wl_shm_pool_resize(pool_, static_cast<std::int32_t>(capacity_));
  }
  // The rows are now `new_width` apart: what was written is no picture.
  LetGo();
  opaque_ = opaque;
  MakeBuffer(new_width, new_height);
  return true;
}

}  // namespace quelmora::wayland
