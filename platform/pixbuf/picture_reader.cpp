#include "platform/pixbuf/picture_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/pixbuf/pixbuf_library.h"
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

// The library, or a picture that cannot be read without it.
const PixbufLibrary& Library() {
  const PixbufLibrary* library = Pixbuf();
  if (library == nullptr) NotAPicture();
  return *library;
}

struct GObjectUnref {
  void operator()(GdkPixbufLoader* object) const { Library().object_unref(object); }
};

// One decode: the loader, refusing a claimed size that is too large before
// it allocates any pixels.
class Decoder {
 public:
  explicit Decoder(const char* kind)
      : f_(Library()), loader_(f_.loader_new_with_type(kind, nullptr)) {
    if (!loader_) NotAPicture();
    f_.signal_connect_data(loader_.get(), "size-prepared", G_CALLBACK(&Decoder::OnSize), this,
                           nullptr, GConnectFlags{});
  }
  ~Decoder() {
    // Closing an unfinished load is how it is abandoned; its error is moot.
    if (!closed_) f_.loader_close(loader_.get(), nullptr);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Hands the loader `bytes` in pieces that double from 4 KiB until it has
  // told the picture's size, then the rest in one piece (the PNG loader
  // copies what it holds at each write, and small pieces cost the square).
  // A size too large stops it there: a loader goes on decoding to the end
  // of what one write gives it, and a header claiming 65535 x 65535 pixels
  // in front of 24 MiB of compressed zeros would cost a minute of inflating.
  void Write(std::span<const std::uint8_t> bytes) {
    std::size_t piece = 4096;
    while (!bytes.empty()) {
      const std::size_t size = size_told_ ? bytes.size() : std::min(piece, bytes.size());
      if (!f_.loader_write(loader_.get(), bytes.data(), size, nullptr) || too_large_) {
        NotAPicture();
      }
      bytes = bytes.subspan(size);
      piece *= 2;
    }
  }

  std::shared_ptr<const PictureData> Finish() {
    closed_ = true;
    const gboolean complete = f_.loader_close(loader_.get(), nullptr);
    GdkPixbuf* pixbuf = f_.loader_get_pixbuf(loader_.get());  // the first frame
    if (!complete || too_large_ || pixbuf == nullptr) NotAPicture();
    return PixelsOf(pixbuf);
  }

 private:
  static void OnSize(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    Decoder& self = *static_cast<Decoder*>(data);
    self.size_told_ = true;
    if (width > kLargestPictureSide || height > kLargestPictureSide || width <= 0 || height <= 0) {
      self.too_large_ = true;
      self.f_.loader_set_size(loader, 0, 0);  // the loaders stop at a size of 0
    }
  }

  std::shared_ptr<const PictureData> PixelsOf(GdkPixbuf* pixbuf) const {
    const int width = f_.get_width(pixbuf);
    const int height = f_.get_height(pixbuf);
    const int channels = f_.get_n_channels(pixbuf);
    if (width <= 0 || height <= 0 || width > kLargestPictureSide || height > kLargestPictureSide ||
        f_.get_bits_per_sample(pixbuf) != 8 || f_.get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        (channels != 3 && channels != 4)) {
      NotAPicture();
    }
    const bool alpha = f_.get_has_alpha(pixbuf) && channels == 4;
    const int rowstride = f_.get_rowstride(pixbuf);
    const guint8* rows = f_.read_pixels(pixbuf);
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

  const PixbufLibrary& f_;
  std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader_;
  bool size_told_ = false;
  bool too_large_ = false;
  bool closed_ = false;
};

// Of an icon file's directory, only the first entry is left for the loader,
// which would otherwise pick the largest image.
void KeepFirstIcon(std::span<std::uint8_t> head) {
  head[4] = 1;
  head[5] = 0;
}

std::uint32_t Little32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Whether the bitmap header at `at` claims what a picture of ours can be:
// a known header size, one plane, a bit depth the format has, a known
// compression, at most 256 palette colours, and sides of 1 to
// kLargestPictureSide pixels (twice that high in an icon, which counts its
// mask). The loaders size their buffers from these fields before any size
// reaches OnSize, and a claim out of these bounds makes them ask for
// gigabytes.
bool PlausibleBitmapHeader(std::span<const std::uint8_t> head, std::size_t at, bool in_icon) {
  if (head.size() < at + 12) return false;
  const std::uint32_t header = Little32(head, at);
  const bool known = header == 40 || (!in_icon && (header == 12 || header == 52 || header == 56 ||
                                                   header == 64 || header == 108 || header == 124));
  if (!known) return false;
  if (head.size() < at + (header == 12 ? 12 : 36)) return false;
  const auto little16 = [&](std::size_t offset) { return head[offset] | head[offset + 1] << 8; };
  long width = 0, height = 0;
  int planes = 0, bits = 0;
  if (header == 12) {
    width = little16(at + 4);
    height = little16(at + 6);
    planes = little16(at + 8);
    bits = little16(at + 10);
  } else {
    width = static_cast<std::int32_t>(Little32(head, at + 4));
    height = static_cast<std::int32_t>(Little32(head, at + 8));
    planes = little16(at + 12);
    bits = little16(at + 14);
    const std::uint32_t compression = Little32(head, at + 16);
    const std::uint32_t colours = Little32(head, at + 32);
    if (compression > 3 || colours > 256) return false;
  }
  if (planes != 1 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    return false;
  }
  const long tallest = in_icon ? 2L * kLargestPictureSide : kLargestPictureSide;
  return width >= 1 && width <= kLargestPictureSide && height != 0 && height >= -tallest &&
         height <= tallest;
}

// Whether the headers of a BMP or an icon (its first image) claim what can
// be decoded within the limits; the other kinds' loaders check for
// themselves. `total`: the file's size.
bool PlausibleHeaders(const char* kind, std::span<const std::uint8_t> head, std::size_t total) {
  if (std::strcmp(kind, "bmp") == 0) {
    return head.size() >= 14 && Little32(head, 10) <= total &&
           PlausibleBitmapHeader(head, 14, false);
  }
  if (std::strcmp(kind, "ico") != 0) return true;
  if (head.size() < 22) return false;
  const std::uint64_t bytes = Little32(head, 14), offset = Little32(head, 18);
  if (offset < 22 || offset + bytes > total) return false;
  if (offset + 8 > head.size()) return true;  // its header is further on: the loader's to judge
  return KindOf(head.subspan(static_cast<std::size_t>(offset), 8)) != nullptr
             ? std::strcmp(KindOf(head.subspan(static_cast<std::size_t>(offset), 8)), "png") == 0
             : PlausibleBitmapHeader(head, static_cast<std::size_t>(offset), true);
}

// A decoder handed the picture in `bytes`, a whole file. The loader keeps
// what it needs: the bytes may go before it finishes.
std::unique_ptr<Decoder> DecoderOf(std::span<std::uint8_t> bytes) {
  const char* kind = KindOf(bytes);
  if (kind == nullptr || !PlausibleHeaders(kind, bytes, bytes.size())) NotAPicture();
  if (std::strcmp(kind, "ico") == 0) {
    // A first image stored as a PNG (as 256-pixel icons are) is that PNG,
    // which the icon loader does not read.
    const std::span<std::uint8_t> first = bytes.subspan(Little32(bytes, 18), Little32(bytes, 14));
    const char* inner = KindOf(first);
    if (inner != nullptr && std::strcmp(inner, "png") == 0) return DecoderOf(first);
    KeepFirstIcon(bytes);
  }
  auto decoder = std::make_unique<Decoder>(kind);
  decoder->Write(bytes);
  return decoder;
}

// The picture in `bytes`, which are freed once the decoder has them, so that
// the file and the decoded pixels are not all held at once.
std::shared_ptr<const PictureData> Decode(std::vector<std::uint8_t>& bytes, std::size_t size) {
  const std::unique_ptr<Decoder> decoder = DecoderOf(std::span(bytes).first(size));
  std::vector<std::uint8_t>().swap(bytes);
  return decoder->Finish();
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
  constexpr auto kLargest = static_cast<std::size_t>(kLargestPictureFileBytes);
  try {
    // One byte more than it says, to see whether it grew while read; up to
    // the largest allowed and one more, to refuse a file grown past it.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    std::size_t have = 0;
    for (;;) {
      if (have == bytes.size()) {
        if (have > kLargest) NotAPicture();
        bytes.resize(std::min(kLargest + 1, 2 * bytes.size()));
      }
      const ssize_t got = ::read(file.get(), bytes.data() + have, bytes.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw RuntimeError(RuntimeError::kPathFileAccess);
      if (got == 0) break;
      have += static_cast<std::size_t>(got);
    }
    if (have > kLargest) NotAPicture();
    return Decode(bytes, have);
  } catch (const std::bad_alloc&) {
    throw RuntimeError(RuntimeError::kOutOfMemory);
  }
}

}  // namespace

std::shared_ptr<const PictureData> ReadPictureFile(const std::string& path) {
  struct stat info {};
  const int fd = OpenPicture(path, info);
  return DecodeOpenFile(fd, info.st_size);
}

std::shared_ptr<const PictureData> ReadIconBytes(std::span<const std::uint8_t> bytes) {
  const char* kind = KindOf(bytes);
  if (kind == nullptr || std::strcmp(kind, "ico") != 0) NotAPicture();
  try {
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());  // its directory is trimmed
    return Decode(copy, copy.size());
  } catch (const std::bad_alloc&) {
    throw RuntimeError(RuntimeError::kOutOfMemory);
  }
}

}  // namespace quelmora::pixbuf
