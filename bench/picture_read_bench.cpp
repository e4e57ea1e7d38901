// How long reading one picture keeps the program from its event loop, for
// the largest pictures allowed and for the files refused before decoding.
// The saver's timer ticks every 100 ms; a read is measured against that.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/pixbuf/picture_reader.h"
#include "platform/pixbuf/tests/png_bomb.h"
#include "platform/runtime_error.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path made =
        fs::temp_directory_path() / ("quelmora-picture-bench-" + std::to_string(::getpid()));
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

// A kLargestPictureSide square of noise (which compresses least), saved by
// gdk-pixbuf in `type` ("png", "jpeg", "bmp").
std::string LargestPicture(const char* type) {
  const std::string path = (Folder() / (std::string("largest.") + type)).string();
  if (fs::exists(path)) return path;
  const int side = quelmora::kLargestPictureSide;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, side, side);
  std::mt19937 random(1);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side * 3; ++x) pixels[y * stride + x] = static_cast<guchar>(random());
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error->message);
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return path;
}

// A sparse file of `size` bytes that begins with `head`.
std::string Sparse(const std::string& name, const std::string& head, off_t size) {
  const std::string path = (Folder() / name).string();
  std::ofstream(path, std::ios::binary) << head;
  if (::truncate(path.c_str(), size) != 0) std::perror("truncate");
  return path;
}

void Read(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // A new reader each time: nothing is served from its memory.
    quelmora::pixbuf::PixbufPictureReader reader;
    try {
      benchmark::DoNotOptimize(reader.ReadFile(path));
    } catch (const quelmora::RuntimeError&) {
    }
  }
}

void BM_LargestPng(benchmark::State& state) { Read(state, LargestPicture("png")); }
void BM_LargestJpeg(benchmark::State& state) { Read(state, LargestPicture("jpeg")); }
void BM_LargestBmp(benchmark::State& state) { Read(state, LargestPicture("bmp")); }
// 20 GB that claim to be a pixmap, named as an icon.
void BM_HugeFileOfAnotherKind(benchmark::State& state) {
  Read(state, Sparse("huge.ico", "/* XPM */\n", off_t{20} << 30));
}
// 3 GB that begin as a valid 4096 x 4096 PNG.
void BM_HugePng(benchmark::State& state) {
  std::ifstream png(LargestPicture("png"), std::ios::binary);
  std::string head(64, '\0');
  png.read(head.data(), 33);  // the signature and the header chunk
  head.resize(33);
  Read(state, Sparse("huge.png", head, off_t{3} << 30));
}

// A small PNG made as large as allowed but one byte by an ancillary chunk,
// which decoders skip: what it costs is the reading, not the decoding.
void BM_PaddedPng(benchmark::State& state) {
  const std::string path = (Folder() / "padded.png").string();
  if (!fs::exists(path)) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
    gdk_pixbuf_fill(pixbuf, 0x123456FF);
    gchar* data = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    std::string png(data, size);
    g_free(data);
    const std::size_t padding = quelmora::kLargestPictureFileBytes - 1 - png.size() - 12;
    std::string chunk(8 + padding, '\0');
    for (int i = 0; i < 4; ++i)
      chunk[static_cast<std::size_t>(i)] = static_cast<char>(padding >> (24 - 8 * i));
    chunk.replace(4, 4, "quLm");
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data() + 4),
                            static_cast<uInt>(chunk.size() - 4));
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<char>(crc >> (24 - 8 * i)));
    png.insert(png.size() - 12, chunk);  // before IEND
    std::ofstream(path, std::ios::binary) << png;
  }
  Read(state, path);
}

// 20 MiB of compressed zeros behind a header that claims 65535 x 65535
// pixels: refused at the header, the stream never inflated.
void BM_HeaderBombPng(benchmark::State& state) {
  const std::string path = (Folder() / "bomb.png").string();
  if (!fs::exists(path)) {
    const std::vector<std::uint8_t> bomb = quelmora::pixbuf::PngBomb(20 << 20);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bomb.data()),
               static_cast<std::streamsize>(bomb.size()));
  }
  Read(state, path);
}

BENCHMARK(BM_LargestPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaddedPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeFileOfAnotherKind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HugePng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeaderBombPng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
  return 0;
}
