// The X11 runtime's own behaviours, each test on a headless X server of its
// own: what the saver screen shows, and where its windows go with one
// monitor or two.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/delivery.h"
#include "platform/model/frame_layout.h"
#include "platform/runtime.h"
#include "platform/x11/x11_backend.h"
#include "platform/xdisplay/tests/x11_input.h"
#include "platform/xdisplay/tests/xvfb.h"
#include "platform/xdisplay/x11_display.h"
#include "tests/contract/probe_form.h"
#include "tests/support/saver_poses.h"

namespace quelmora::x11 {
namespace {

namespace fs = std::filesystem;

// A runtime on `server`, with its settings in a folder of its own.
class OnServer {
 public:
  explicit OnServer(const testing::Xvfb& server)
      : folder_(fs::temp_directory_path() / ("quelmora-x11-test-" + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
    std::string error;
    auto backend = X11Backend::Connect(
        {.display = server.display(), .settings_folder = folder_.string()}, error);
    EXPECT_NE(backend, nullptr) << error;
    backend_ = backend.get();
    runtime_ = std::make_unique<Runtime>(std::move(backend));
  }
  ~OnServer() {
    runtime_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Runtime& runtime() { return *runtime_; }
  X11Backend& backend() { return *backend_; }

  // Until the server has done all that was asked and every event it sent
  // back is handled and drawn.
  void Settle() {
    xcb_connection_t* connection = backend_->connection();
    for (int round = 0; round < 3; ++round) {
      backend_->ProcessPendingEvents();
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    backend_->ProcessPendingEvents();
  }

 private:
  fs::path folder_;
  X11Backend* backend_ = nullptr;
  std::unique_ptr<Runtime> runtime_;  // last: it goes first
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry&) const = default;
};

Geometry GeometryOf(xcb_connection_t* connection, xcb_window_t window) {
  auto reply =
      Owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  return reply ? Geometry{reply->x, reply->y, reply->width, reply->height} : Geometry{};
}

// The mapped top-level windows other than `except`.
std::vector<xcb_window_t> OtherMappedWindows(xcb_connection_t* connection, xcb_window_t except) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  auto tree =
      Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
  std::vector<xcb_window_t> found;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    auto attributes = Owned(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, children[i]), nullptr));
    if (children[i] != except && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
      found.push_back(children[i]);
    }
  }
  return found;
}

// What the window shows is the core's reference frame, pixel for pixel, at
// each fixed state of the saver screen.
TEST(X11ReferenceFrame, TheSaverScreenShowsTheCoresFrameExactly) {
  testing::Xvfb server(640, 480);
  ASSERT_TRUE(server.started());
  quelmora::testing::StillForm still;
  OnServer on(server);
  Form& saver = quelmora::testing::ShowStillSaver(on.runtime(), still);
  on.Settle();
  xcb_connection_t* connection = on.backend().connection();
  const xcb_window_t window = X11Backend::WindowOf(saver);
  const Geometry size = GeometryOf(connection, window);
  ASSERT_EQ(size, (Geometry{0, 0, 640, 480}));
  const double tpp = on.backend().TwipsPerPixel();
  for (const quelmora::testing::SaverPose& pose : quelmora::testing::SaverPoses()) {
    SCOPED_TRACE(pose.name);
    pose.apply(saver, tpp, size.width, size.height);
    on.Settle();
    auto image = Owned(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, 640, 480, ~0u),
        nullptr));
    ASSERT_TRUE(image);
    ASSERT_EQ(xcb_get_image_data_length(image.get()), 640 * 480 * 4);
    const auto* drawn = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    const quelmora::testing::FrameComparison frame = quelmora::testing::CompareWithReference(
        saver, tpp, size.width, size.height, [&](int x, int y) { return drawn[y * 640 + x]; });
    EXPECT_EQ(frame.differing, 0);
    EXPECT_GT(frame.lit, 0) << "the pose shows pictures";
  }
}

// Two monitors side by side, 800 x 600 and 640 x 480, either of them primary.
struct TwoMonitors {
  const char* name;
  bool left_primary;
};

class X11TwoMonitors : public ::testing::TestWithParam<TwoMonitors> {};

TEST_P(X11TwoMonitors, TheSaverCoversThePrimaryAndBlackCoversTheOtherTakeInputToo) {
  testing::Xvfb server(1440, 600);
  ASSERT_TRUE(server.started());
  const bool left = GetParam().left_primary;
  ASSERT_TRUE(server.Run(std::string("xrandr --setmonitor ") + (left ? "'*left'" : "left") +
                         " 800/211x600/158+0+0 screen && xrandr --setmonitor " +
                         (left ? "right" : "'*right'") + " 640/169x480/127+800+0 none"));
  const Geometry primary = left ? Geometry{0, 0, 800, 600} : Geometry{800, 0, 640, 480};
  const Geometry other = left ? Geometry{800, 0, 640, 480} : Geometry{0, 0, 800, 600};

  FormDesign design = quelmora::testing::ProbeDesign();
  design.window_state = WindowState::kMaximized;
  quelmora::testing::Probe probe;
  OnServer on(server);  // after the design and the handlers: its forms hold them
  Form* form = nullptr;
  on.runtime().RunMain([&] {
    form = &on.runtime().Load(design, probe);
    form->Show();
  });
  on.Settle();
  xcb_connection_t* connection = on.backend().connection();
  const xcb_window_t window = X11Backend::WindowOf(*form);
  EXPECT_EQ(GeometryOf(connection, window), primary);
  EXPECT_EQ(on.runtime().ScreenWidth(), primary.width * 15.0);
  const std::vector<xcb_window_t> covers = OtherMappedWindows(connection, window);
  ASSERT_EQ(covers.size(), 1u);
  EXPECT_EQ(GeometryOf(connection, covers[0]), other);

  testing::Input input(server.display());
  input.Click(covers[0], 10, 10);
  input.PressKey(covers[0], ' ');
  on.Settle();
  EXPECT_EQ(probe.clicks, 1);
  EXPECT_EQ(probe.keys, std::vector<int>{32});
}

INSTANTIATE_TEST_SUITE_P(EitherPrimary, X11TwoMonitors,
                         ::testing::Values(TwoMonitors{"LeftPrimary", true},
                                           TwoMonitors{"RightPrimary", false}),
                         [](const auto& each) { return std::string(each.param.name); });

// A request that fails after it was sent (the server answers later, as an
// error event) is journaled with its codes, and the program goes on.
TEST(X11Errors, AnErrorOfARequestSentWithoutWaitingGoesToTheJournal) {
  testing::Xvfb server(320, 240);
  OnServer on(server);
  JournalLines lines;
  on.runtime().delivery().journal().set_sink(&lines);
  xcb_connection_t* connection = on.backend().connection();
  constexpr xcb_window_t kNoSuchWindow = 0x7fffff;
  xcb_map_window(connection, kNoSuchWindow);
  on.Settle();
  on.runtime().delivery().journal().set_sink(nullptr);
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_NE(lines.lines[0].find(" x11 RequestError 3 8 0 8388607"), std::string::npos)
      << lines.lines[0];  // BadWindow, MapWindow
}

// The timer rule under re-entry: a DoEvents inside a tick delivers what is
// left of the round, once, and a timer stopped meanwhile does not tick.
TEST(X11Timers, ADoEventsInATickDeliversTheRestOfTheRoundOnce) {
  testing::Xvfb server(320, 240);
  OnServer on(server);
  FormDesign design = quelmora::testing::ProbeDesign();
  design.controls.push_back({.kind = ControlKind::kTimer, .name = "Timer2", .interval_ms = 0});
  design.controls.push_back({.kind = ControlKind::kTimer, .name = "Timer3", .interval_ms = 0});
  quelmora::testing::Probe probe;
  Form* form = nullptr;
  on.runtime().RunMain([&] { form = &on.runtime().Load(design, probe); });
  ASSERT_NE(form, nullptr);
  std::vector<std::string> ticks;
  probe.on_tick = [&](Timer& timer) {
    ticks.emplace_back(timer.name());
    timer.SetInterval(0);
    if (timer.name() == "Timer1") {
      form->timer("Timer3").SetInterval(0);
      on.runtime().DoEvents();
    }
  };
  form->timer("Timer1").SetInterval(10);
  form->timer("Timer2").SetInterval(20);
  form->timer("Timer3").SetInterval(30);
  // All three overdue before the loop looks (a lower bound only: a slower
  // machine makes them later still).
  ::usleep(80'000);
  on.backend().ProcessPendingEvents();
  EXPECT_EQ(ticks, (std::vector<std::string>{"Timer1", "Timer2"}));
}

}  // namespace
}  // namespace quelmora::x11
