/*
 * Turns picture files and in-memory icons into plain 32-bit ARGB pixels. Files are opened and
 * checked through POSIX first, then their descriptor is handed to Qt; icons are read from a
 * buffer, and both end in the same decoder, which bounds the size and reports failures as
 * RuntimeError. The reader class also keeps the last decoded file and returns it again while the
 * path and the file's identity are unchanged.
 */
#include "platform/qt/picture_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <new>

#include "platform/posix/regular_file.h"
#include "platform/runtime_error.h"

namespace quelmora::qt {
namespace {

// The largest decoded picture, kLargestPictureSide square in 32-bit pixels.
constexpr int kAllocationLimitMb = kLargestPictureSide / 1024 * kLargestPictureSide / 1024 * 4 + 1;

[[noreturn]] void NotAPicture() { throw RuntimeError(RuntimeError::kInvalidPicture); }

std::shared_ptr<const PictureData> Decode(QImageReader& reader) {
  // This limit is static in Qt, so it holds for every QImageReader in the process. An image over
  // it comes back null and is reported as not a picture, not as out of memory.
  QImageReader::setAllocationLimit(kAllocationLimitMb);
  // The header tells the size: a picture bomb stops here.
  const QSize claimed = reader.size();
  if (claimed.isValid() &&
      (claimed.width() > kLargestPictureSide || claimed.height() > kLargestPictureSide)) {
    NotAPicture();
  }
  try {
    QImage image = reader.read();  // the first image of the file
    // Checked again after decoding, because a format may not state its size up front and the first
    // test is then passed over.
    if (image.isNull() || image.width() > kLargestPictureSide ||
        image.height() > kLargestPictureSide) {
      NotAPicture();
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) throw std::bad_alloc();
    auto data = std::make_shared<PictureData>();
    data->width = image.width();
    data->height = image.height();
    data->argb.resize(static_cast<std::size_t>(data->width) *
                      static_cast<std::size_t>(data->height));
    // Rows are packed without gaps: at width 3, row 2 starts at element 6.
    for (int y = 0; y < data->height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
      std::copy(row, row + data->width,
                data->argb.begin() + static_cast<std::ptrdiff_t>(y) * data->width);
    }
    return data;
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
  // Asks the open descriptor, not the path, so the identity belongs to the very file that will be
  // decoded even if the path is replaced meanwhile. On success the caller owns the descriptor.
  if (::fstat(opened.fd, &info) != 0) {
    ::close(opened.fd);
    throw RuntimeError(RuntimeError::kPathFileAccess);
  }
  return opened.fd;
}

// Takes over `fd`: QFile closes it when it goes out of scope, also when decoding throws, and a
// failed open closes it by hand.
std::shared_ptr<const PictureData> DecodeOpenFile(int fd) {
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw RuntimeError(RuntimeError::kPathFileAccess);
  }
  // The content decides the format, not the file name's extension.
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  return Decode(reader);
}

}  // namespace

std::shared_ptr<const PictureData> ReadPictureFile(const std::string& path) {
  struct stat info {};
  return DecodeOpenFile(OpenPicture(path, info));
}

std::shared_ptr<const PictureData> ReadIconBytes(std::span<const std::uint8_t> bytes) {
  QByteArray array(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&array);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  return Decode(reader);
}

std::shared_ptr<const PictureData> QtPictureReader::ReadFile(const std::string& path) {
  struct stat info {};
  const int fd = OpenPicture(path, info);
  const Identity identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  // The file is opened even for a repeat, since its identity comes from the descriptor. A match
  // returns the same shared pixels without decoding.
  if (last_ && path == last_path_ && identity.device == last_identity_.device &&
      identity.inode == last_identity_.inode && identity.size == last_identity_.size &&
      identity.modified.tv_sec == last_identity_.modified.tv_sec &&
      identity.modified.tv_nsec == last_identity_.modified.tv_nsec) {
    ::close(fd);
    return last_;
  }
  // If decoding then throws, the empty pointer also keeps the old path and identity from matching
  // on the next call.
  last_.reset();  // the old pixels go before the new ones come
  auto data = DecodeOpenFile(fd);
  last_path_ = path;
  last_identity_ = identity;
  last_ = data;
  return data;
}

}  // namespace quelmora::qt
