// Build-time tool: the built-in picture as the desktop's application icon,
// one PNG per size in a hicolor tree. The picture is pixel art, so larger
// sizes repeat its pixels rather than blur them.
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: render-icon SOURCE OUTPUT_FOLDER SIZE...\n");
    return 2;
  }
  const QImage source(QString::fromLocal8Bit(argv[1]));
  if (source.isNull()) {
    std::fprintf(stderr, "render-icon: cannot read %s\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString folder = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    const QImage scaled = source.convertToFormat(QImage::Format_ARGB32)
                              .scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (size <= 0 || !QDir().mkpath(folder) || !scaled.save(folder + "/quelmora.png", "PNG")) {
      std::fprintf(stderr, "render-icon: cannot write the %s pixel icon\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
