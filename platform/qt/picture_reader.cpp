#include "platform/qt/picture_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "platform/runtime_error.h"

namespace quelmora::qt {
namespace {

std::shared_ptr<const PictureData> Decode(QImageReader& reader) {
  QImage image = reader.read();  // the first image of the file
  if (image.isNull()) throw RuntimeError(RuntimeError::kInvalidPicture, "Invalid picture");
  image = image.convertToFormat(QImage::Format_ARGB32);
  auto data = std::make_shared<PictureData>();
  data->width = image.width();
  data->height = image.height();
  data->argb.resize(static_cast<std::size_t>(data->width) * static_cast<std::size_t>(data->height));
  for (int y = 0; y < data->height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::copy(row, row + data->width,
              data->argb.begin() + static_cast<std::ptrdiff_t>(y) * data->width);
  }
  return data;
}

}  // namespace

std::shared_ptr<const PictureData> ReadPictureFile(const std::string& path) {
  const QString name = QString::fromStdString(path);
  const QFileInfo info(name);
  if (path.empty() || !info.exists()) {
    throw RuntimeError(RuntimeError::kFileNotFound, "File not found");
  }
  QFile file(name);
  if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
    throw RuntimeError(RuntimeError::kPathFileAccess, "Path/File access error");
  }
  // The content decides the format, not the file name's extension.
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  return Decode(reader);
}

std::shared_ptr<const PictureData> ReadIconBytes(std::span<const std::uint8_t> bytes) {
  QByteArray array(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&array);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  return Decode(reader);
}

}  // namespace quelmora::qt
