// Which picture the saver's slots show, and the sizes that follow from it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/services/host_services.h"
#include "platform/services/test_pictures.h"
#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

// Slot 5 is left out because it keeps the built-in picture even when a file is chosen. The nine
// slots listed here are the ones that each load the file.
constexpr int kPictureSlots[] = {0, 1, 2, 3, 4, 6, 7, 8, 9};

class SaverPictures : public ::testing::Test {
 protected:
  // Starts the saver with the setting `path` and the given picture reader.
  // With `read`, pictures are read by it on every load: the file system
  // then tells no file's identity, so that nothing is reused.
  SimRun& StartWith(const std::string& path, FunctionPictureReader::ReadFunction read = {}) {
    SimBackend::Options options;
    // An empty function tests as false, so without `read` the options keep their default reader
    // and file system.
    if (read) {
      options.pictures = std::make_shared<FunctionPictureReader>(std::move(read));
      options.files = std::make_shared<NoIdentityFiles>();
    }
    run = std::make_unique<SimRun>("/s", SimScreen{}, std::move(options));
    // The setting has to be stored before Start, since the slots already hold their pictures when
    // Start returns.
    run->program.runtime.SaveSetting("Velmarin", "quelmora", "saverimage", path);
    run->program.Start();
    return *run;
  }
  Image& slot(int i) { return run->program.saver_form()->image("Image1", i); }
  std::string Write(const std::string& name, int w, int h, const std::string& format) {
    const std::string path = folder + "/" + name;
    test_pictures::WritePictureFile(path, w, h, 0xFF2080C0u, format);
    return path;
  }
  std::string folder = TempFolder();
  std::unique_ptr<SimRun> run;
};

TEST_F(SaverPictures, SettingOneGivesTheBuiltInPictureWithoutOpeningAFile) {
  StartWith("1");
  EXPECT_TRUE(run->program.Find("app", "LoadPicture").empty());
  for (const int i : kPictureSlots) {
    EXPECT_EQ(slot(i).GetPicture().source(), Picture::Source::kBuiltin) << i;
    // 480 twips are 32 pixels at the simulated screen's 15 twips per pixel.
    EXPECT_EQ(slot(i).Width(), 480) << i;
  }
  EXPECT_EQ(run->program.s().pic_w, 480);
  EXPECT_EQ(run->program.s().pic_h, 480);
}

TEST_F(SaverPictures, AMissingFileFallsBackSilentlyAfterOneTry) {
  StartWith(folder + "/gone.ico");
  const auto loads = run->program.Find("app", "LoadPicture");
  // One load for nine slots shows that the first failure stops the loading, so the other slots do
  // not each try the missing file again.
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_NE(loads[0].values.find("Error 53"), std::string::npos);
  for (const int i : kPictureSlots)
    EXPECT_EQ(slot(i).GetPicture().source(), Picture::Source::kBuiltin);
  EXPECT_TRUE(run->program.Find("app", "Error").empty());
  EXPECT_TRUE(run->program.Find("msgbox").empty());
  EXPECT_NE(run->program.saver_form(), nullptr);
}

TEST_F(SaverPictures, ANonPictureFileFallsBack) {
  const std::string path = folder + "/notes.ico";
  std::ofstream(path) << "not a picture";
  StartWith(path);
  EXPECT_EQ(slot(1).GetPicture().source(), Picture::Source::kBuiltin);
}

// One picture format with its size in pixels. The sizes that are not square show that width and
// height are carried over separately.
struct FileCase {
  const char* name;
  const char* format;
  int width_px;
  int height_px;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class SaverPictureFiles : public SaverPictures, public ::testing::WithParamInterface<FileCase> {};

// The file is chosen through the setting, and each satellite's size in twips is its size in pixels
// times 15: the 40 x 24 bitmap gives 600 x 360.
TEST_P(SaverPictureFiles, SatellitesTakeThePicturesNaturalSize) {
  const FileCase& c = GetParam();
  const std::string path = Write(std::string("pic.") + c.format, c.width_px, c.height_px, c.format);
  StartWith(path);
  EXPECT_EQ(run->program.Find("app", "LoadPicture").size(), 9u) << "one load per slot";
  for (const int i : kPictureSlots) {
    EXPECT_EQ(slot(i).GetPicture().source(), Picture::Source::kFile) << i;
    EXPECT_EQ(slot(i).GetPicture().path(), path);
  }
  EXPECT_EQ(slot(5).GetPicture().source(), Picture::Source::kBuiltin);
  // The centre picture keeps its size and scales the picture to it.
  EXPECT_EQ(slot(0).Width(), 480);
  EXPECT_EQ(slot(0).Height(), 480);
  EXPECT_EQ(slot(1).Width(), c.width_px * 15);
  EXPECT_EQ(slot(1).Height(), c.height_px * 15);
  EXPECT_EQ(slot(5).Width(), 480);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SaverPictureFiles,
    ::testing::Values(FileCase{"Icon32", "ico", 32, 32}, FileCase{"Icon48", "ico", 48, 48},
                      FileCase{"Bitmap", "bmp", 40, 24}, FileCase{"Png", "png", 20, 30},
                      FileCase{"Gif", "gif", 16, 16}, FileCase{"Jpeg", "jpg", 64, 8}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SaverPictures, AChosenPictureSizesEveryPlacementAndOffsetsTheBuiltInOne) {
  StartWith(Write("big.ico", 48, 48, "ico"));
  // Through the growth to the first placement: slot 1 at (9, 7) with 720 twips.
  while (run->program.s().stage != 8) ASSERT_TRUE(run->program.RunTick());
  // The screen of 15360 x 11520 twips is divided into 16 steps each way, 960 across and 720 down.
  // Position (9, 7) is therefore 8640, 5040, and taking off half of the 720 twip picture centres
  // it there: 8280, 4680.
  EXPECT_EQ(slot(1).Left(), 8640 - 360);
  EXPECT_EQ(slot(1).Top(), 5040 - 360);
  while (run->program.s().stage != 7) ASSERT_TRUE(run->program.RunTick());
  // Slot 5 keeps its 480 twips but is centred as if it had slot 1's 720.
  EXPECT_EQ(slot(5).Left(), 7680 - 360);
  // Slot 5 belongs at the middle, (8, 8), which is 7680, 5760. Half of its own 480 would be 240,
  // so the 360 here shows that the common size is used for the offset.
  EXPECT_EQ(slot(5).Top(), 5760 - 360);
}

TEST_F(SaverPictures, TheFirstImageOfAMultiImageIconIsUsed) {
  const std::string path = folder + "/multi.ico";
  // The sizes are ordered so that the width tells which image was taken: 48 gives 720 twips, 16
  // would give 240, and 32 would give 480, the same as the built-in picture.
  const auto bytes = test_pictures::MultiImageIcon({48, 16, 32});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  StartWith(path);
  EXPECT_EQ(slot(1).Width(), 720);
}

// Three loads succeed before the fourth throws, so the slots must not be left with a mixture: the
// pictures already read are given up, and the common size goes back to 480 from the 720 that a 48
// pixel icon would give.
TEST_F(SaverPictures, AFileThatFailsOnALaterLoadLeavesEverySlotBuiltIn) {
  const std::string path = Write("flaky.ico", 48, 48, "ico");
  int loads = 0;
  const auto reader = host::PictureReaderOfHost();
  // The counter is captured by reference, so it goes on counting for as long as the saver loads.
  // It sees each load because StartWith pairs a custom reader with a file system that prevents
  // reuse.
  StartWith(path, [&](const std::string& p) {
    if (++loads == 4) throw RuntimeError(RuntimeError::kPathFileAccess);
    return reader->ReadFile(p);
  });
  EXPECT_EQ(loads, 4) << "no load is tried after the failing one";
  for (const int i : kPictureSlots)
    EXPECT_EQ(slot(i).GetPicture().source(), Picture::Source::kBuiltin) << i;
  EXPECT_EQ(slot(1).Width(), 480);
  EXPECT_EQ(run->program.s().pic_w, 480);
}

}  // namespace
}  // namespace quelmora::testing
