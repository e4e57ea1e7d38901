// Window titles shared through the X server: one holder per title and
// screen, whatever the display is called, given up when the holder goes.
#include "platform/xdisplay/display_titles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/xdisplay/tests/xvfb.h"

namespace quelmora::x11 {
namespace {

std::unique_ptr<DisplayTitles> OpenOn(const std::string& display) {
  std::string error;
  auto titles = DisplayTitles::Open(display, error);
  EXPECT_NE(titles, nullptr) << display << ": " << error;
  return titles;
}

// Whether `title` is seen as held within a few seconds: the server learns
// of a dead client when it reads the end of its connection, in its own time.
bool Becomes(const DisplayTitles& titles, const std::string& title, bool held) {
  // The limit is reached only on failure, since the loop ends at the first answer that matches and
  // asks again about every 5 ms.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (titles.Exists(title) != held) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The suite shares one server, so a title still held at the end of one test could be seen by the
// next. The tests therefore release their handles or let their connections close.
class DisplayTitlesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new testing::Xvfb(320, 200); }
  static void TearDownTestSuite() { delete server; }
  // A failed assertion here keeps the test body from running. Without a display name, the
  // `substr(1)` in Spelt would throw.
  void SetUp() override { ASSERT_TRUE(server->started()); }
  // The server's display, spelt `prefix` + its number + `suffix`.
  static std::string Spelt(std::string_view prefix, std::string_view suffix) {
    // `substr(1)` drops the colon, so the prefix has to bring one: for a server at ":7", "unix:"
    // and ".0" give "unix:7.0".
    std::string name(prefix);
    return name.append(server->display().substr(1)).append(suffix);
  }
  static testing::Xvfb* server;
};
testing::Xvfb* DisplayTitlesTest::server = nullptr;

TEST_F(DisplayTitlesTest, OneHolderPerTitleSeenUnderEverySpellingOfTheDisplay) {
  auto mine = OpenOn(Spelt(":", ""));
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(mine->Exists("quelmora"));
  const DisplayTitles::Handle held = mine->Hold("quelmora");
  ASSERT_NE(held, 0u);
  for (const std::string& spelling :
       {Spelt(":", ""), Spelt(":", ".0"), Spelt("unix:", ""), Spelt("unix:", ".0")}) {
    // Each spelling gets a connection of its own, so the refused Hold below comes from a different
    // client than the holder, as it would from another copy of the program.
    auto other = OpenOn(spelling);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->Exists("quelmora")) << spelling;
    EXPECT_FALSE(other->Exists("c_mesg")) << spelling;
    EXPECT_EQ(other->Hold("quelmora"), 0u) << spelling << ": a second holder";
  }
  mine->Release(held);
  // The question is put by a new connection, so the answer comes from the server and not from
  // anything `mine` remembers.
  EXPECT_FALSE(OpenOn(server->display())->Exists("quelmora"));
}

TEST_F(DisplayTitlesTest, TitlesAreTheirExactBytes) {
  auto titles = OpenOn(server->display());
  const std::string japanese = "設定 ☆";
  const DisplayTitles::Handle held = titles->Hold(japanese);
  ASSERT_NE(held, 0u);
  EXPECT_TRUE(OpenOn(server->display())->Exists(japanese));
  // A shorter title, one with a trailing space and the empty one must all stay free: neither a
  // prefix match nor trimming is allowed.
  for (const std::string& near : {std::string("設定"), std::string("設定 ☆ "), std::string("")}) {
    EXPECT_FALSE(titles->Exists(near)) << near;
  }
  titles->Release(held);
}

TEST_F(DisplayTitlesTest, ADeadOrKilledHolderHoldsNothing) {
  auto titles = OpenOn(server->display());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child opens its own connection after the fork. One inherited from the parent would stay
    // open in the parent when the child is killed, and the server would not see its owner end.
    std::string error;
    auto own = DisplayTitles::Open(server->display(), error);
    // The byte is 1 only when the connection, the title and the start selection were all obtained,
    // so one read tells the parent that both are held.
    const bool held = own != nullptr && own->Hold("c_mesg") != 0 && own->HoldStart(0) != 0;
    const char byte = held ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  // This read blocks until the child has reported, which keeps the checks below from running
  // before the title is held.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  EXPECT_TRUE(titles->Exists("c_mesg")) << "held by another process";
  EXPECT_EQ(titles->HoldStart(0), 0u) << "the start selection is the other's";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(Becomes(*titles, "c_mesg", false)) << "a killed process still holds its title";
  const DisplayTitles::Handle start = titles->HoldStart(10'000);
  EXPECT_NE(start, 0u) << "a killed process still holds the start selection";
  titles->Release(start);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(DisplayTitlesTest, OneCopyAtATimeHoldsTheStartSelection) {
  auto first = OpenOn(server->display());
  const DisplayTitles::Handle held = first->HoldStart(0);
  ASSERT_NE(held, 0u);
  auto second = OpenOn(Spelt("unix:", ".0"));
  EXPECT_EQ(second->HoldStart(0), 0u);
  first->Release(held);
  // With a wait of 0 there is no second try, so this passes only if the release has already taken
  // effect at the server.
  const DisplayTitles::Handle next = second->HoldStart(0);
  EXPECT_NE(next, 0u);
  second->Release(next);
}

TEST(DisplayTitles, ADisplayThatCannotBeOpenedSaysWhy) {
  struct Case {
    std::string display;
    std::string says;
  };
  // The cases are a name that does not parse, a display number far too long, and a well-formed
  // number that is unlikely to be in use: process 12345 gives 60000 + 2345, so "unix:62345".
  const Case cases[] = {
      {"no colon", "is not a display name"},
      {std::string(":").append(300, '9'), "cannot open the display"},
      {std::string("unix:").append(std::to_string(60000 + ::getpid() % 5000)),
       "cannot open the display"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(DisplayTitles::Open(c.display, error), nullptr) << c.display;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.display << ": " << error;
    EXPECT_NE(error.find(c.display), std::string::npos) << "names the display: " << error;
  }
}

}  // namespace
}  // namespace quelmora::x11
