#include "platform/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace quelmora::wayland {

std::unique_ptr<ShmBuffer> ShmBuffer::Make(wl_shm* shm, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t size =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::uint32_t);
  if (size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  const int fd = ::memfd_create("quelmora-buffer", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return nullptr;
  }
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the memory; the pool and the descriptor are not needed.
  wl_shm_pool_destroy(pool);
  ::close(fd);
  auto made = std::unique_ptr<ShmBuffer>(
      new ShmBuffer(buffer, static_cast<std::uint32_t*>(memory), width, height));
  static const wl_buffer_listener kEvents = {
      .release = [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; },
  };
  wl_buffer_add_listener(buffer, &kEvents, made.get());
  return made;
}

ShmBuffer::ShmBuffer(wl_buffer* buffer, std::uint32_t* pixels, int width, int height)
    : buffer_(buffer), pixels_(pixels), width_(width), height_(height) {}

ShmBuffer::~ShmBuffer() {
  wl_buffer_destroy(buffer_);
  ::munmap(pixels_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                        sizeof(std::uint32_t));
}

}  // namespace quelmora::wayland
