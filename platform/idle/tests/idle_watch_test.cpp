// The watcher's loop with a scripted idle source and a saver that is a
// pipe: what it starts, when it refuses, and how it ends.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/idle/idle_watch.h"

namespace quelmora::idle {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read = ends[0];
    write = ends[1];
  }
  ~Pipe() {
    ::close(read);
    ::close(write);
  }
  void Signal() const { EXPECT_EQ(::write(write, "x", 1), 1); }
};

// Each saver is a pipe whose write end the test closes to end it.
class PipeSaver final : public SaverStarter {
 public:
  int Start() override {
    ++started;
    if (fails != 0) return fails;
    running = std::make_unique<Pipe>();
    return running->read;
  }
  void Collect() override { running.reset(); }
  void Stop() override {
    if (running) ++stopped;
    running.reset();
  }
  void End() const { ::close(std::exchange(running->write, -1)); }

  int fails = 0;  // what Start returns instead of a saver: -1 or kNever
  int started = 0;
  int stopped = 0;
  std::unique_ptr<Pipe> running;
};

// One step of the script: what the desktop says at the next wake-up, and
// what happens before it (a saver ending, a signal).
struct Step {
  std::vector<Presence> changes;
  std::function<void()> before = [] {};
};

class ScriptedSource final : public IdleSource, public IdleBlocker {
 public:
  explicit ScriptedSource(std::vector<Step> script) : script_(std::move(script)) {}

  std::string_view name() const override { return "scripted"; }
  int Prepare(std::vector<pollfd>&) override {
    if (next_ < script_.size()) script_[next_].before();
    return 0;  // always news, or the end of the session
  }
  bool Dispatch(std::span<const pollfd>, std::vector<Presence>& changes) override {
    if (next_ == script_.size()) return false;
    const std::vector<Presence>& step = script_[next_++].changes;
    changes.insert(changes.end(), step.begin(), step.end());
    return true;
  }
  void WatchAgain() override { ++watched_again; }
  std::string WhyNot() override { return blocked ? "the screen is locked" : ""; }

  bool blocked = false;
  int watched_again = 0;

 private:
  std::vector<Step> script_;
  std::size_t next_ = 0;
};

struct Messages {
  std::FILE* file = std::tmpfile();
  ~Messages() { std::fclose(file); }
  std::string Text() const {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

constexpr Presence kIdle = Presence::kIdle;
constexpr Presence kActive = Presence::kActive;

TEST(IdleWatch, OneSaverAtATimeAndAgainAfterItEnds) {
  PipeSaver saver;
  Pipe signals;
  ScriptedSource source({{{kIdle}},
                         // A second idle while the first saver runs starts none.
                         {{kActive, kIdle}},
                         {{kActive}, [&] { saver.End(); }},
                         {{kIdle}}});
  Messages messages;
  IdleBlocker* none[] = {&source};
  EXPECT_EQ(WatchIdleness(source, none, saver, signals.read, messages.file), 0);
  EXPECT_EQ(saver.started, 2);
  // The session ended with the second saver running: it was ended too.
  EXPECT_EQ(saver.stopped, 1);
  EXPECT_EQ(messages.Text(), "");
}

TEST(IdleWatch, ABlockerKeepsTheSaverFromStartingAndSaysWhyOncePerIdlePeriod) {
  PipeSaver saver;
  Pipe signals;
  ScriptedSource source({{{kIdle}}, {{kIdle}}, {{kActive, kIdle}}});
  source.blocked = true;
  Messages messages;
  IdleBlocker* blockers[] = {&source};
  EXPECT_EQ(WatchIdleness(source, blockers, saver, signals.read, messages.file), 0);
  EXPECT_EQ(saver.started, 0);
  EXPECT_EQ(source.watched_again, 3);
  EXPECT_EQ(messages.Text(),
            "quelmora: not starting the saver: the screen is locked\n"
            "quelmora: not starting the saver: the screen is locked\n");
}

TEST(IdleWatch, AnExitSignalEndsTheWatcherAndItsSaverWithStatusZero) {
  PipeSaver saver;
  Pipe signals;
  ScriptedSource source({{{kIdle}}, {{}, [&] { signals.Signal(); }}, {{kActive, kIdle}}});
  Messages messages;
  EXPECT_EQ(WatchIdleness(source, {}, saver, signals.read, messages.file), 0);
  EXPECT_EQ(saver.started, 1);
  EXPECT_EQ(saver.stopped, 1);
}

// A saver that could not start this time is tried again at the next idle
// time; one that never can (no descriptor left) ends the watcher, status 1.
TEST(IdleWatch, ASaverThatCannotStartIsTriedAgainOneThatNeverCanEndsTheWatcher) {
  for (const int fails : {-1, SaverStarter::kNever}) {
    SCOPED_TRACE(fails);
    PipeSaver saver;
    saver.fails = fails;
    Pipe signals;
    ScriptedSource source({{{kIdle}}, {{kActive, kIdle}}});
    Messages messages;
    EXPECT_EQ(WatchIdleness(source, {}, saver, signals.read, messages.file),
              fails == SaverStarter::kNever ? 1 : 0);
    EXPECT_EQ(saver.started, fails == SaverStarter::kNever ? 1 : 2);
  }
}

}  // namespace
}  // namespace quelmora::idle
