// The runtime decodes a picture file once while it is unchanged, whatever
// platform reader is behind it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/model/decoded_pictures.h"
#include "platform/services/host_services.h"
#include "platform/services/test_pictures.h"
#include "tests/support/sim_program.h"

namespace quelmora::testing {
namespace {

namespace fs = std::filesystem;

// The host's reader, counting the files it decodes.
class CountingReader final : public PictureReader {
 public:
  std::shared_ptr<const PictureData> ReadFile(const std::string& path) override {
    // Counted before the host is asked, so a read that throws counts as well. ReadIcon leaves the
    // count alone, as its bytes come from no file.
    ++reads;
    return host_->ReadFile(path);
  }
  std::shared_ptr<const PictureData> ReadIcon(std::span<const std::uint8_t> bytes) override {
    return host_->ReadIcon(bytes);
  }
  int reads = 0;

 private:
  std::unique_ptr<PictureReader> host_ = host::PictureReaderOfHost();
};

class DecodedPicturesTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(folder); }
  // Writes a square picture, so the side alone tells one version of a file from the next.
  std::string Write(const std::string& name, int side) {
    const std::string path = folder + "/" + name;
    test_pictures::WritePictureFile(path, side, side, 0xFF2080C0u, "ico");
    return path;
  }
  std::string folder = TempFolder();
  // The fixture is built anew for each test, so the count starts at 0 and nothing is held from an
  // earlier test.
  CountingReader reader;
  std::unique_ptr<FileSystem> files = host::FileSystemOfHost();
  DecodedPictures decoded;
};

TEST_F(DecodedPicturesTest, AnUnchangedFileIsDecodedOnceAndItsPixelsShared) {
  const std::string path = Write("a.ico", 32);
  const auto first = decoded.Read(reader, *files, path);
  // This compares pointers, not pixels: a second decoding with equal contents would still fail.
  EXPECT_EQ(decoded.Read(reader, *files, path), first);
  EXPECT_EQ(reader.reads, 1);
}

TEST_F(DecodedPicturesTest, AnotherFileOrAChangedOneIsDecodedAgain) {
  const std::string a = Write("a.ico", 32);
  const std::string b = Write("b.ico", 32);
  const auto first = decoded.Read(reader, *files, a);
  decoded.Read(reader, *files, b);
  // Reading b displaced a, so a is decoded a second time: a, b, a makes three reads.
  EXPECT_NE(decoded.Read(reader, *files, a), nullptr);
  EXPECT_EQ(reader.reads, 3) << "only the last file is held";

  fs::remove(a);
  Write("a.ico", 48);  // a new file at that name
  // The path is the one just held, so only a check of the file itself can reveal the change and
  // bring the fourth read.
  const auto changed = decoded.Read(reader, *files, a);
  EXPECT_EQ(reader.reads, 4);
  EXPECT_EQ(changed->width, 48);
  EXPECT_EQ(first->width, 32) << "pixels handed out stay as they were";
}

TEST_F(DecodedPicturesTest, AFileGoneIsNotServedFromMemory) {
  const std::string path = Write("a.ico", 32);
  decoded.Read(reader, *files, path);
  fs::remove(path);
  try {
    // The picture is still held from the read above, so the file has to be looked up before the
    // held pixels are handed out. The failure on the next line is reached only if nothing is
    // thrown.
    decoded.Read(reader, *files, path);
    ADD_FAILURE() << "a missing file was served";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), RuntimeError::kFileNotFound);
  }
}

TEST_F(DecodedPicturesTest, WithoutAnIdentityEveryReadDecodes) {
  const std::string path = Write("a.ico", 32);
  // With no identity to compare, an unchanged file cannot be told from a changed one, so the held
  // picture is not reused and two reads decode twice.
  NoIdentityFiles blind;
  decoded.Read(reader, blind, path);
  decoded.Read(reader, blind, path);
  EXPECT_EQ(reader.reads, 2);
}

}  // namespace
}  // namespace quelmora::testing
