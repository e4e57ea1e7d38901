// The two built-in pictures: generated from their pixel text, decoded for real.
#include "saver/builtin_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/services/host_services.h"
#include "tests/support/sim_program.h"
#include "tools/icon_encoder.h"

namespace quelmora {
namespace {

// Checks that each built-in picture is the same in all its forms: the icon bytes in the program,
// the ready-made pixels beside them, the pixel text in the source tree and the .ico file written
// by the build. Each case carries the two accessors and the names that lead to the files, and the
// parameterised test takes the text as the reference for which pixels are clear. Further tests
// cover the colours of the wordmark and the parser's refusal of malformed text.
struct BuiltinCase {
  const char* name;
  std::span<const std::uint8_t> (*bytes)();
  std::span<const std::uint32_t> (*pixels)();
  const char* text_file;
  int transparent;  // expected count
  friend void PrintTo(const BuiltinCase& c, std::ostream* os) { *os << c.name; }
};

class BuiltinPictures : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinPictures, AreSixteenColourIconsOfThirtyTwoPixelsWithTheirMask) {
  const auto bytes = GetParam().bytes();
  // The size follows from the icon format: 6 bytes of header, 16 of directory entry, 40 of bitmap
  // header, 64 of palette, 512 of pixels at two a byte and 128 of mask make 766. A wrong size ends
  // the test here, before the fixed offsets below are read.
  ASSERT_EQ(bytes.size(), 766u);
  EXPECT_EQ(bytes[4], 1) << "one image";
  EXPECT_EQ(bytes[6], 32);
  EXPECT_EQ(bytes[7], 32);
  EXPECT_EQ(bytes[8], 16) << "16 colours";
  EXPECT_EQ(bytes[12], 4) << "4 bits per pixel";

  const auto pixels = tools::ParsePixelText(testing::ReadFileText(
      std::string(QUELMORA_SOURCE_DIR) + "/saver/pictures/" + GetParam().text_file));
  // The parser gives -1 for a clear pixel and a palette index otherwise. The wordmark's 650 clear
  // ones leave 374 of 1024 opaque; the cursor has no opaque pixel at all.
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), -1), GetParam().transparent);

  const auto decoded = host::PictureReaderOfHost()->ReadIcon(bytes);
  ASSERT_EQ(decoded->width, 32);
  ASSERT_EQ(decoded->height, 32);
  int transparent = 0;
  // Index i must mean the same pixel in the text and in the decoded picture, so a decoder that
  // returned the rows upside down would fail here wherever the mask is not symmetrical.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint32_t argb = decoded->argb[i];
    if (pixels[i] < 0) {
      ++transparent;
      EXPECT_EQ(argb >> 24, 0u) << "pixel " << i;
    } else {
      EXPECT_EQ(argb >> 24, 0xFFu) << "pixel " << i;
    }
  }
  EXPECT_EQ(transparent, GetParam().transparent);

  // The pixels the program shows without decoding are the icon's, decoded:
  // the colours of the opaque ones, and nothing of the clear ones.
  const std::span<const std::uint32_t> built = GetParam().pixels();
  ASSERT_EQ(built.size(), decoded->argb.size());
  for (std::size_t i = 0; i < built.size(); ++i) {
    // A decoder may leave colour bits under a zero alpha, so a clear pixel is reduced to 0 before
    // the comparison; the built-in pixels must hold exactly 0 there.
    const std::uint32_t shown = decoded->argb[i] >> 24 == 0 ? 0 : decoded->argb[i];
    EXPECT_EQ(built[i], shown) << "pixel " << i;
  }

  // The .ico file the build writes is the same bytes.
  const std::string ico =
      testing::ReadFileText(std::string(QUELMORA_PICTURES_DIR) + "/" + GetParam().name + ".ico");
  // With both ends given, a difference in length fails too. The cast is needed where char is
  // signed: the byte 0xFF would be read as -1 and never equal 255.
  EXPECT_TRUE(std::equal(ico.begin(), ico.end(), bytes.begin(), bytes.end(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

INSTANTIATE_TEST_SUITE_P(Pictures, BuiltinPictures,
                         ::testing::Values(BuiltinCase{"WordmarkIconFile", &WordmarkIconFile,
                                                       &WordmarkIconFilePixels, "wordmark.txt",
                                                       650},
                                           BuiltinCase{"CursorIconFile", &CursorIconFile,
                                                       &CursorIconFilePixels, "cursor.txt", 1024}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(BuiltinPictures, TheWordmarkUsesItsColours) {
  const auto pixels = tools::ParsePixelText(
      testing::ReadFileText(std::string(QUELMORA_SOURCE_DIR) + "/saver/pictures/wordmark.txt"));
  for (const int colour : {0, 6, 9, 11, 12, 14, 15}) {
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), colour), 0) << "colour " << colour;
  }
}

TEST(PixelText, RejectsMalformedText) {
  const std::string row(32, '.');
  std::string rows;
  for (int i = 0; i < 32; ++i) rows += row + "\n";
  EXPECT_NO_THROW(tools::ParsePixelText("# comment\n" + rows));
  // Each row takes 33 characters with its newline, so dropping 33 removes exactly the first row.
  EXPECT_THROW(tools::ParsePixelText(rows.substr(33)), std::invalid_argument) << "31 rows";
  EXPECT_THROW(tools::ParsePixelText(rows + row + "\n"), std::invalid_argument) << "33 rows";
  EXPECT_THROW(tools::ParsePixelText("...\n" + rows), std::invalid_argument) << "short row";
  std::string bad = rows;
  // Overwriting one character keeps 32 rows of 32, so only the character itself can be the reason
  // for the refusal.
  bad[5] = 'g';
  EXPECT_THROW(tools::ParsePixelText(bad), std::invalid_argument) << "bad pixel";
}

}  // namespace
}  // namespace quelmora
