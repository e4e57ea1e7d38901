#include "platform/pixbuf/picture_reader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "platform/posix/regular_file.h"
#include "platform/runtime_error.h"

namespace quelmora::pixbuf {
namespace {

[[noreturn]] void NotAPicture() { throw RuntimeError(RuntimeError::kInvalidPicture); }

// The five kinds by their first bytes, as gdk-pixbuf names their loaders;
// null for anything else, so that no other loader (SVG, XPM, TIFF...) is
// ever handed the bytes.
const char* KindOf(std::span<const std::uint8_t> head) {
  const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "png";
  if (starts({0xFF, 0xD8, 0xFF})) return "jpeg";
  if (starts({'G', 'I', 'F', '8'})) return "gif";
  if (starts({'B', 'M'})) return "bmp";
  if (starts({0, 0, 1, 0}) && head.size() >= 6 && (head[4] | head[5]) != 0) return "ico";
  return nullptr;
}

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const { g_object_unref(object); }
};

// One decode: the loader, refusing a claimed size that is too large before
// it allocates any pixels.
class Decoder {
 public:
  explicit Decoder(const char* kind) : loader_(gdk_pixbuf_loader_new_with_type(kind, nullptr)) {
    if (!loader_) NotAPicture();
    g_signal_connect(loader_.get(), "size-prepared", G_CALLBACK(&Decoder::OnSize), this);
  }
  ~Decoder() {
    // Closing an unfinished load is how it is abandoned; its error is moot.
    if (!closed_) gdk_pixbuf_loader_close(loader_.get(), nullptr);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void Write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    const gboolean written =
        gdk_pixbuf_loader_write(loader_.get(), bytes.data(), bytes.size(), nullptr);
    if (!written || too_large_) NotAPicture();
  }

  std::shared_ptr<const PictureData> Finish() {
    closed_ = true;
    const gboolean complete = gdk_pixbuf_loader_close(loader_.get(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader_.get());  // the first frame
    if (!complete || too_large_ || pixbuf == nullptr) NotAPicture();
    return PixelsOf(pixbuf);
  }

 private:
  static void OnSize(GdkPixbufLoader* loader, int width, int height, gpointer self) {
    if (width > kLargestPictureSide || height > kLargestPictureSide || width <= 0 || height <= 0) {
      static_cast<Decoder*>(self)->too_large_ = true;
      gdk_pixbuf_loader_set_size(loader, 0, 0);  // the loaders stop at a size of 0
    }
  }

  static std::shared_ptr<const PictureData> PixelsOf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (width <= 0 || height <= 0 || width > kLargestPictureSide || height > kLargestPictureSide ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        (channels != 3 && channels != 4)) {
      NotAPicture();
    }
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) && channels == 4;
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
    auto data = std::make_shared<PictureData>();
    data->width = width;
    data->height = height;
    data->argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::uint32_t* out = data->argb.data();
    for (int y = 0; y < height; ++y) {
      const guint8* in = rows + static_cast<std::ptrdiff_t>(y) * rowstride;
      for (int x = 0; x < width; ++x, in += channels) {
        const std::uint32_t a = alpha ? in[3] : 0xFF;
        *out++ = a << 24 | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
      }
    }
    return data;
  }

  std::unique_ptr<GdkPixbufLoader, GObjectUnref<GdkPixbufLoader>> loader_;
  bool too_large_ = false;
  bool closed_ = false;
};

// Of an icon file's directory, only the first entry is left for the loader,
// which would otherwise pick the largest image.
void KeepFirstIcon(std::span<std::uint8_t> head) {
  head[4] = 1;
  head[5] = 0;
}

template <typename Read>
std::shared_ptr<const PictureData> Decode(Read&& read) {
  try {
    std::vector<std::uint8_t> chunk(64 * 1024);
    std::size_t got = read(chunk);
    const char* kind = KindOf({chunk.data(), got});
    if (kind == nullptr) NotAPicture();
    if (std::strcmp(kind, "ico") == 0) KeepFirstIcon({chunk.data(), got});
    Decoder decoder(kind);
    while (got > 0) {
      decoder.Write({chunk.data(), got});
      got = read(chunk);
    }
    return decoder.Finish();
  } catch (const std::bad_alloc&) {
    throw RuntimeError(RuntimeError::kOutOfMemory);
  }
}

// Opens `path` for decoding; fills `info` with what it is.
int OpenPicture(const std::string& path, struct stat& info) {
  const posix::OpenedFile opened = posix::OpenRegularForReading(path);
  switch (opened.error) {
    case posix::OpenError::kNone:
      break;
    case posix::OpenError::kMissing:
      throw RuntimeError(RuntimeError::kFileNotFound);
    case posix::OpenError::kNotRegular:
    case posix::OpenError::kDenied:
      throw RuntimeError(RuntimeError::kPathFileAccess);
  }
  if (::fstat(opened.fd, &info) != 0) {
    ::close(opened.fd);
    throw RuntimeError(RuntimeError::kPathFileAccess);
  }
  return opened.fd;
}

std::shared_ptr<const PictureData> DecodeOpenFile(int fd, off_t size) {
  const posix::FileDescriptor file(fd);
  if (size > kLargestPictureFileBytes) NotAPicture();
  off_t left = kLargestPictureFileBytes;  // the file may grow while it is read
  return Decode([&](std::vector<std::uint8_t>& chunk) -> std::size_t {
    if (left <= 0) NotAPicture();
    for (;;) {
      const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
      if (got >= 0) {
        left -= got;
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) throw RuntimeError(RuntimeError::kPathFileAccess);
    }
  });
}

}  // namespace

std::shared_ptr<const PictureData> ReadPictureFile(const std::string& path) {
  struct stat info {};
  const int fd = OpenPicture(path, info);
  return DecodeOpenFile(fd, info.st_size);
}

std::shared_ptr<const PictureData> ReadIconBytes(std::span<const std::uint8_t> bytes) {
  bool given = false;
  return Decode([&](std::vector<std::uint8_t>& chunk) -> std::size_t {
    if (given) return 0;
    given = true;
    chunk.assign(bytes.begin(), bytes.end());
    if (KindOf(chunk) == nullptr || std::strcmp(KindOf(chunk), "ico") != 0) NotAPicture();
    return chunk.size();
  });
}

std::shared_ptr<const PictureData> PixbufPictureReader::ReadFile(const std::string& path) {
  struct stat info {};
  const int fd = OpenPicture(path, info);
  const Identity identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  if (last_ && path == last_path_ && identity.device == last_identity_.device &&
      identity.inode == last_identity_.inode && identity.size == last_identity_.size &&
      identity.modified.tv_sec == last_identity_.modified.tv_sec &&
      identity.modified.tv_nsec == last_identity_.modified.tv_nsec) {
    ::close(fd);
    return last_;
  }
  last_.reset();  // the old pixels go before the new ones come
  auto data = DecodeOpenFile(fd, info.st_size);
  last_path_ = path;
  last_identity_ = identity;
  last_ = data;
  return data;
}

}  // namespace quelmora::pixbuf
