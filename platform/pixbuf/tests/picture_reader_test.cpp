// The picture reader against what a user's disk may hold instead of a picture.
#include "platform/pixbuf/picture_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pixbuf/tests/png_bomb.h"
#include "platform/runtime_error.h"
#include "tools/icon_encoder.h"

namespace quelmora::pixbuf {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder named after the process id, so test processes running side by
// side do not share files. Tests within one process reuse the same name, which is why the folder
// is cleared on both sides of a test.
class PictureReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("quelmora-pictures-" + std::to_string(::getpid()));
    // A run that was killed, as the CPU limit below can do, never reaches TearDown; its folder
    // would still be here if the process id came round again.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Returns the code of the RuntimeError thrown, or 0 when nothing was thrown. An exception of
  // another type passes through and fails the test.
  static int ErrorOf(const std::function<void()>& load) {
    try {
      load();
    } catch (const RuntimeError& error) {
      return error.code();
    }
    return 0;
  }
  fs::path folder;
};

void PutBig16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutBig16(out, value >> 16);
  PutBig16(out, value & 0xFFFF);
}
// Lowest byte first, dropping bits that do not fit: 5790 (0x169E) in 2 bytes becomes 9E 16.
// `bytes` must not exceed 4, as a shift by 32 is undefined.
void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The CRC that ends each PNG chunk, worked bit by bit. 0u - (crc & 1u) is all ones when the low
// bit is set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Tiny files whose headers claim a picture of `side` x `side` pixels.
std::vector<std::uint8_t> GifClaiming(unsigned side) {
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  PutLittle(gif, side, 2);
  PutLittle(gif, side, 2);
  // 0x80 announces a global table of two colours, black and white here; the comma opens the image
  // descriptor, which repeats the size.
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, ','});
  PutLittle(gif, 0, 4);
  PutLittle(gif, side, 2);
  PutLittle(gif, side, 2);
  // Minimum code size 2, then one block of two bytes. Read from the low end in 3-bit codes, 44 01
  // is 4 (clear), 0 (one pixel) and 5 (end), so the data holds a single pixel whatever the header
  // claims.
  gif.insert(gif.end(), {0, 2, 2, 0x44, 1, 0, ';'});
  return gif;
}
std::vector<std::uint8_t> PngClaiming(std::uint32_t side) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr = {'I', 'H', 'D', 'R'};
  PutBig32(ihdr, side);
  PutBig32(ihdr, side);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  // The length counts the 13 data bytes only, while the checksum also covers the type; that is why
  // `ihdr` starts with the four letters.
  PutBig32(png, 13);
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  PutBig32(png, Crc32(ihdr.data(), ihdr.size()));
  const std::uint8_t iend[] = {'I', 'E', 'N', 'D'};
  PutBig32(png, 0);
  png.insert(png.end(), iend, iend + 4);
  PutBig32(png, Crc32(iend, 4));
  return png;
}
// The pixels start at 54, after a 14-byte file header and a 40-byte info header. Just 16 bytes of
// them follow, however large `side` is.
std::vector<std::uint8_t> BmpClaiming(std::uint32_t side) {
  std::vector<std::uint8_t> bmp = {'B', 'M'};
  PutLittle(bmp, 54 + 16, 4);
  PutLittle(bmp, 0, 4);
  PutLittle(bmp, 54, 4);
  PutLittle(bmp, 40, 4);
  PutLittle(bmp, side, 4);
  PutLittle(bmp, side, 4);
  PutLittle(bmp, 1, 2);
  PutLittle(bmp, 24, 2);
  for (int i = 0; i < 6; ++i) PutLittle(bmp, 0, 4);
  bmp.resize(bmp.size() + 16, 0);
  return bmp;
}
// A BMP whose info header claims `header_size` bytes and `width` pixels.
std::vector<std::uint8_t> BmpWithHeader(std::uint32_t header_size, std::uint32_t width) {
  std::vector<std::uint8_t> bmp = BmpClaiming(16);
  for (std::size_t i = 0; i < 4; ++i) {
    // Offset 14 is the info header's own size field and 18 the width; the height stays 16. As a
    // signed number 0xFFFFFFD8 is -40, so the same value serves as a huge header size and as a
    // negative width.
    bmp[14 + i] = static_cast<std::uint8_t>(header_size >> (8 * i));
    bmp[18 + i] = static_cast<std::uint8_t>(width >> (8 * i));
  }
  return bmp;
}
// An icon whose one image is said to lie past the end of the file.
std::vector<std::uint8_t> IconPastItsEnd() {
  std::vector<std::uint8_t> icon = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  // The entry claims 1 MiB starting at 22, right after the 6-byte header and this 16-byte entry,
  // but the file ends at 64 bytes.
  PutLittle(icon, 1 << 20, 4);  // bytes
  PutLittle(icon, 22, 4);       // where
  icon.resize(64, 0);
  return icon;
}
std::vector<std::uint8_t> JpegClaiming(unsigned side) {
  // Start marker, then a baseline frame header. Its length of 11 counts itself (2), the precision
  // (1), height and width (4), the component count (1) and one component (3). The end marker
  // follows with no scan between.
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8};
  PutBig16(jpeg, side);
  PutBig16(jpeg, side);
  jpeg.insert(jpeg.end(), {1, 1, 0x11, 0, 0xFF, 0xD9});
  return jpeg;
}

// The exact code matters: a reader that went ahead and ran out of memory would report 7 instead of
// the invalid picture error. "wide.png" is one pixel over the limit, so it pins the boundary as
// well.
TEST_F(PictureReaderTest, HeadersThatClaimHugePicturesAreRefusedUpFront) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } bombs[] = {
      {"bomb.gif", GifClaiming(5790)},
      {"bomb.png", PngClaiming(100000)},
      {"bomb.bmp", BmpClaiming(30000)},
      {"bomb.jpg", JpegClaiming(30000)},
      {"wide.png", PngClaiming(kLargestPictureSide + 1)},
      // Fields the loaders size their buffers by before any size is told.
      {"header.bmp", BmpWithHeader(0xFFFFFFD8u, 16)},
      {"negative.bmp", BmpWithHeader(40, 0xFFFFFFD8u)},
      {"beyond.ico", IconPastItsEnd()},
  };
  for (const auto& bomb : bombs) {
    const std::string path = Write(bomb.name, bomb.bytes);
    EXPECT_EQ(ErrorOf([&] { ReadPictureFile(path); }), RuntimeError::kInvalidPicture) << bomb.name;
  }
}

// Decoding the bomb's stream would take most of a minute of CPU; refused at
// its header it takes none. The process is allowed a few CPU seconds more
// than it has used: going past them ends it with SIGXCPU.
TEST_F(PictureReaderTest, AHeaderClaimingTooMuchIsRefusedBeforeWhatFollowsIsDecoded) {
  const std::string path = Write("bomb-stream.png", PngBomb(20 << 20));
  // Makes sure the generator really delivered a large stream; with a short one the CPU limit below
  // would prove nothing.
  ASSERT_GT(fs::file_size(path), 19u << 20);
  rusage used{};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &used), 0);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_CPU, &limit), 0);
  // Kept so that the soft limit can be put back; otherwise later tests in this process would run
  // under it.
  const rlimit before = limit;
  // The limit counts the CPU time of the whole process, earlier tests included, so it is set
  // relative to what is used. Fractions are dropped: 1.9 s user and 0.8 s system give 1 + 0 + 6 =
  // 7, leaving 4.3 s. More than 4 s always remain.
  limit.rlim_cur = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 6);
  // setrlimit refuses a soft limit above the hard one.
  if (limit.rlim_max != RLIM_INFINITY) limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_CPU, &limit), 0);
  EXPECT_EQ(ErrorOf([&] { ReadPictureFile(path); }), RuntimeError::kInvalidPicture);
  ::setrlimit(RLIMIT_CPU, &before);
}

TEST_F(PictureReaderTest, WhatIsNotARegularFileIsNeverWaitedOn) {
  // A plain blocking open for reading would wait here for a writer that never comes, so a
  // regression shows up as a hang rather than a failed check.
  ASSERT_EQ(::mkfifo((folder / "fifo.ico").c_str(), 0600), 0);
  fs::create_directory(folder / "folder.ico");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  (folder / "socket.ico").string().copy(address.sun_path, sizeof address.sun_path - 1);
  // Binding is what creates the socket's file in the folder.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> names = {"fifo.ico", "folder.ico", "socket.ico"};
  // Making a device node takes privileges, so this case joins the list only when mknod succeeds.
  if (::geteuid() == 0 &&
      ::mknod((folder / "device.ico").c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0) {
    names.push_back("device.ico");  // a copy of /dev/zero: endless bytes
  }
  for (const std::string& name : names) {
    const std::string path = (folder / name).string();
    EXPECT_EQ(ErrorOf([&] { ReadPictureFile(path); }), RuntimeError::kPathFileAccess) << name;
    PixbufPictureReader reader;
    EXPECT_EQ(ErrorOf([&] { reader.ReadFile(path); }), RuntimeError::kPathFileAccess) << name;
  }
  ::close(sock);
  EXPECT_EQ(ErrorOf([&] { ReadPictureFile((folder / "none.ico").string()); }),
            RuntimeError::kFileNotFound);
  // A NUL in a path (a damaged setting) names no file, not the one before it.
  Write("cut.ico", tools::EncodeIcon(tools::PixelGrid(32 * 32, 9)));
  // The NUL is pushed on its own because appending a C string stops at the first NUL. "cut.ico"
  // exists and is a picture, so a reader that cut the path there would succeed and ErrorOf would
  // give 0.
  std::string cut = (folder / "cut.ico").string();
  cut.push_back('\0');
  cut += "rest.ico";
  EXPECT_EQ(ErrorOf([&] { ReadPictureFile(cut); }), RuntimeError::kFileNotFound);
}

// The texts are tiny XPM, XBM, PNM and SVG pictures, kinds for which gdk-pixbuf can have loaders,
// so its own willingness to decode must not decide what is accepted.
TEST_F(PictureReaderTest, OnlyTheFiveKindsAreDecodedWhateverTheName) {
  const struct {
    const char* name;
    std::string text;
  } others[] = {
      {"pixmap.ico", "/* XPM */\nstatic char *p[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n"},
      {"bitmap.ico", "#define b_width 1\n#define b_height 1\nstatic char b_bits[] = {0x01};\n"},
      {"portable.ico", "P3\n1 1\n255\n255 0 0\n"},
      {"vector.ico", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"},
  };
  for (const auto& other : others) {
    const std::string path = Write(other.name, {other.text.begin(), other.text.end()});
    EXPECT_EQ(ErrorOf([&] { ReadPictureFile(path); }), RuntimeError::kInvalidPicture) << other.name;
  }
}

TEST_F(PictureReaderTest, AFileLargerThanAnyAllowedPictureIsRefusedUnread) {
  const std::string path = Write("sparse.png", PngClaiming(16));
  fs::resize_file(path, static_cast<std::uintmax_t>(kLargestPictureFileBytes) + 1);  // sparse
  EXPECT_EQ(ErrorOf([&] { ReadPictureFile(path); }), RuntimeError::kInvalidPicture);
}

// A 2 x 2 PNG in one colour, with a private ancillary chunk (which decoders
// skip) that makes the file `total` bytes long.
std::vector<std::uint8_t> PaddedPng(std::size_t total) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: data length, type, data, then the checksum over type and data. `type` must
  // have four characters.
  const auto chunk = [&png](const char* type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    PutBig32(png, static_cast<std::uint32_t>(data.size()));
    png.insert(png.end(), body.begin(), body.end());
    PutBig32(png, Crc32(body.data(), body.size()));
  };
  std::vector<std::uint8_t> ihdr;
  PutBig32(ihdr, 2);
  PutBig32(ihdr, 2);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk("IHDR", ihdr);
  // Two rows of filter 0 and three bytes a pixel, stored (not compressed).
  const std::vector<std::uint8_t> rows = {0, 0x12, 0x34, 0x56, 0x12, 0x34, 0x56,
                                          0, 0x12, 0x34, 0x56, 0x12, 0x34, 0x56};
  // The zlib header, then one final stored block with its length and the complement of it, low
  // byte first: 14 gives 0E 00 F1 FF. The high bytes are fixed, so `rows` must stay under 256
  // bytes.
  std::vector<std::uint8_t> idat = {0x78, 0x01,
                                    1,    static_cast<std::uint8_t>(rows.size()),
                                    0,    static_cast<std::uint8_t>(~rows.size()),
                                    0xFF};
  idat.insert(idat.end(), rows.begin(), rows.end());
  std::uint32_t a = 1, b = 0;  // Adler-32 of the rows
  for (const std::uint8_t byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBig32(idat, b << 16 | a);
  chunk("IDAT", idat);
  // Each chunk adds 12 bytes of framing (length, type, checksum). Here png.size() is 70, so `rest`
  // is 94.
  const std::size_t rest = png.size() + 12 + 12;  // the padding's and IEND's framing
  // A total of 94 or less adds no padding, and PaddedPng(0) is 82 bytes long. The letter case of
  // the type carries meaning in PNG: the small first letter marks the chunk as one a decoder may
  // skip, so a new name must keep it.
  if (total > rest) chunk("quLm", std::vector<std::uint8_t>(total - rest, 0));
  chunk("IEND", {});
  return png;
}

TEST_F(PictureReaderTest, AFileOfTheLargestSizeAllowedIsRead) {
  const auto largest = static_cast<std::size_t>(kLargestPictureFileBytes);
  const std::vector<std::uint8_t> bytes = PaddedPng(largest);
  ASSERT_EQ(bytes.size(), largest);
  const auto picture = ReadPictureFile(Write("largest.png", bytes));
  ASSERT_EQ(picture->width, 2);
  // The file stores RGB without alpha, so each of the four pixels must come out fully opaque, with
  // FF on top.
  EXPECT_EQ(picture->argb, std::vector<std::uint32_t>(4, 0xFF123456u));
  std::vector<std::uint8_t> larger = bytes;
  larger.push_back(0);  // past IEND: still one byte too many
  EXPECT_EQ(ErrorOf([&] { ReadPictureFile(Write("larger.png", larger)); }),
            RuntimeError::kInvalidPicture);
}

TEST_F(PictureReaderTest, AnIconWhoseFirstImageIsAPngIsRead) {
  // As 256-pixel icons are stored: the directory entry points at a PNG file.
  const std::vector<std::uint8_t> png = PaddedPng(0);
  std::vector<std::uint8_t> icon = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0};
  PutLittle(icon, 1, 2);   // planes
  PutLittle(icon, 32, 2);  // bits a pixel
  PutLittle(icon, static_cast<std::uint32_t>(png.size()), 4);
  // The image starts at 22, after the 6-byte header and the single 16-byte entry.
  PutLittle(icon, 22, 4);
  icon.insert(icon.end(), png.begin(), png.end());
  for (const bool from_a_file : {true, false}) {
    const auto picture =
        from_a_file ? ReadPictureFile(Write("png.ico", icon)) : ReadIconBytes(icon);
    ASSERT_EQ(picture->width, 2) << from_a_file;
    EXPECT_EQ(picture->argb, std::vector<std::uint32_t>(4, 0xFF123456u)) << from_a_file;
  }
}

// The image of an icon file of one 32-bit `side` x `side` image in one colour.
std::vector<std::uint8_t> DeepIconImage(std::uint32_t side, std::uint32_t argb) {
  std::vector<std::uint8_t> image;
  PutLittle(image, 40, 4);
  PutLittle(image, side, 4);
  // An icon's bitmap header gives double the height, as it counts the colour rows and the mask
  // rows together.
  PutLittle(image, 2 * side, 4);
  PutLittle(image, 1, 2);
  PutLittle(image, 32, 2);
  for (int i = 0; i < 6; ++i) PutLittle(image, 0, 4);
  for (std::uint32_t i = 0; i < side * side; ++i) PutLittle(image, argb, 4);
  // Mask rows take one bit a pixel, padded to 4 bytes: for side 48 that is (48 + 31) / 32 * 4 = 8
  // bytes a row, 384 in all.
  image.resize(image.size() + (side + 31) / 32 * 4 * side, 0);  // the mask: all shown
  return image;
}

TEST_F(PictureReaderTest, OfAnIconWithSeveralImagesTheFirstIsTaken) {
  // The 32 x 32 16-colour image first, then a 48 x 48 32-bit one that a
  // decoder choosing the best image would take instead.
  const auto first = tools::EncodeIcon(tools::PixelGrid(32 * 32, 9));
  const std::vector<std::uint8_t> first_image(first.begin() + 22, first.end());
  const auto second_image = DeepIconImage(48, 0xFF00FF00);
  std::vector<std::uint8_t> both = {0, 0, 1, 0, 2, 0};
  // Copies the first 12 of the entry's 16 bytes. The last four hold the image's offset, which
  // moves from 22 to 38 because the directory now has two entries.
  both.insert(both.end(), first.begin() + 6, first.begin() + 18);
  PutLittle(both, 6 + 32, 4);
  both.insert(both.end(), {48, 48, 0, 0, 1, 0, 32, 0});
  PutLittle(both, static_cast<std::uint32_t>(second_image.size()), 4);
  PutLittle(both, static_cast<std::uint32_t>(6 + 32 + first_image.size()), 4);
  both.insert(both.end(), first_image.begin(), first_image.end());
  both.insert(both.end(), second_image.begin(), second_image.end());
  const auto data = ReadPictureFile(Write("two.ico", both));
  EXPECT_EQ(data->width, 32);
  // Comparing with the same icon stored alone checks the pixels too, not just the size.
  EXPECT_EQ(data->argb, ReadPictureFile(Write("one.ico", first))->argb);
}

TEST_F(PictureReaderTest, NamesAreBytesNotText) {
  // The byte FF occurs in no valid UTF-8, so a reader that converted the name as text could not
  // find the file.
  const std::string path = (folder / "b\xff.ico").string();
  Write("b\xff.ico", tools::EncodeIcon(tools::PixelGrid(32 * 32, 9)));
  EXPECT_EQ(ReadPictureFile(path)->width, 32);
}

}  // namespace
}  // namespace quelmora::pixbuf
