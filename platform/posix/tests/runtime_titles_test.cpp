#include "platform/posix/runtime_titles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/window_titles.h"

namespace quelmora::posix {
namespace {

namespace fs = std::filesystem;

// A runtime folder of the test's own, as a session has.
class RuntimeTitlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/quelmora-titles-test-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    runtime_ = folder;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(runtime_, ignored);
  }
  std::unique_ptr<RuntimeTitles> Open(const std::string& display = "wayland-1") {
    std::string error;
    auto titles = RuntimeTitles::Open(runtime_, display, error);
    EXPECT_NE(titles, nullptr) << error;
    return titles;
  }
  std::string runtime_;
};

// Two copies on one display see each other's titles, exactly, and a title
// comes free when its holder lets it go or ends; another display's copies
// are apart.
TEST_F(RuntimeTitlesTest, CopiesOnOneDisplaySeeEachOthersTitlesUntilLetGo) {
  auto mine = Open(), theirs = Open(), elsewhere = Open("wayland-2");
  const std::string japanese = "\xE8\xA8\xAD\xE5\xAE\x9A/../x";  // a slash too
  const RuntimeTitles::Handle held = mine->Hold(japanese);
  ASSERT_NE(held, 0u);
  EXPECT_TRUE(mine->Exists(japanese));
  EXPECT_TRUE(theirs->Exists(japanese));
  EXPECT_FALSE(theirs->Exists("\xE8\xA8\xAD\xE5\xAE\x9A"));
  EXPECT_FALSE(elsewhere->Exists(japanese));
  EXPECT_EQ(theirs->Hold(japanese), 0u) << "one holder per title";
  mine->Release(held);
  EXPECT_FALSE(theirs->Exists(japanese));
  const RuntimeTitles::Handle again = theirs->Hold(japanese);
  EXPECT_NE(again, 0u);
  theirs.reset();  // as a copy that ends, however it ends
  EXPECT_FALSE(mine->Exists(japanese));
  EXPECT_EQ(fs::directory_iterator(runtime_ + "/quelmora")
                ->path()
                .filename()
                .string()
                .rfind("display-", 0),
            0u)
      << "the display's name reaches the path only as hex";
}

TEST_F(RuntimeTitlesTest, OneCopyAtATimeHoldsTheStartLock) {
  auto first = Open(), second = Open();
  const RuntimeTitles::Handle held = first->HoldStart(0);
  ASSERT_NE(held, 0u);
  EXPECT_EQ(second->HoldStart(20), 0u);
  first->Release(held);
  EXPECT_NE(second->HoldStart(0), 0u);
}

// A folder that others may enter, or no runtime folder at all, shares nothing.
TEST_F(RuntimeTitlesTest, ARuntimeFolderThatIsNotPrivateIsRefused) {
  fs::create_directories(runtime_ + "/quelmora");
  ::chmod((runtime_ + "/quelmora").c_str(), 0777);
  std::string error;
  EXPECT_EQ(RuntimeTitles::Open(runtime_, "wayland-1", error), nullptr);
  EXPECT_NE(error.find("private"), std::string::npos) << error;
  EXPECT_EQ(RuntimeTitles::Open("", "wayland-1", error), nullptr);
  EXPECT_EQ(RuntimeTitles::Open("relative/folder", "wayland-1", error), nullptr);
}

// Titles held in two places at once: seen in either, held in both or in
// neither, let go in both.
TEST_F(RuntimeTitlesTest, TitlesInEveryPlaceAreHeldInAllOrNone) {
  auto make = [&](const std::string& display) {
    std::vector<std::unique_ptr<WindowTitles>> places;
    places.push_back(Open(display));
    places.push_back(Open(display + "-other"));
    return TitlesInEvery(std::move(places));
  };
  TitlesInEvery both = make("wayland-1");
  auto first_place = Open("wayland-1"), second_place = Open("wayland-1-other");
  const WindowTitles::Handle in_second = second_place->Hold("quelmora");
  ASSERT_NE(in_second, 0u);
  EXPECT_TRUE(both.Exists("quelmora")) << "seen in the second place alone";
  EXPECT_EQ(both.Hold("quelmora"), 0u);
  EXPECT_FALSE(first_place->Exists("quelmora")) << "refused in one place, held in none";
  second_place->Release(in_second);
  const WindowTitles::Handle held = both.Hold("quelmora");
  ASSERT_NE(held, 0u);
  EXPECT_TRUE(first_place->Exists("quelmora"));
  EXPECT_TRUE(second_place->Exists("quelmora"));
  both.Release(held);
  EXPECT_FALSE(first_place->Exists("quelmora"));
  EXPECT_FALSE(second_place->Exists("quelmora"));
}

}  // namespace
}  // namespace quelmora::posix
