// How XWayland's monitors are made to cover its screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xdisplay/x11_display.h"

namespace quelmora::x11 {
namespace {

struct Case {
  std::string name;
  std::vector<PixelRect> rects;
  int width, height;  // the screen's
  std::vector<PixelRect> reaching;
};

class XWaylandMonitors : public ::testing::TestWithParam<Case> {};

TEST_P(XWaylandMonitors, GrowToTheNearEdgeOfTheNextMonitorOrTheScreen) {
  const Case& c = GetParam();
  Monitors monitors;
  monitors.rects = c.rects;
  EXPECT_EQ(ReachingXWaylandEdges(monitors, c.width, c.height).rects, c.reaching);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, XWaylandMonitors,
    ::testing::Values(
        // 1024 x 768 at scale 1.5: 683 x 512 logical, a mode of 680.
        Case{"OneAtAFractionalScale", {{0, 0, 680, 512}}, 682, 512, {{0, 0, 682, 512}}},
        Case{"OneThatFits", {{0, 0, 1024, 768}}, 1024, 768, {{0, 0, 1024, 768}}},
        // Side by side: the first reaches the second, the second the screen's edge.
        Case{"TwoSideBySide",
             {{0, 0, 680, 512}, {683, 0, 800, 600}},
             1483,
             600,
             {{0, 0, 683, 512}, {683, 0, 800, 600}}},
        Case{"OneBelowAnother",
             {{0, 0, 800, 600}, {0, 603, 680, 400}},
             800,
             1003,
             {{0, 0, 800, 603}, {0, 603, 680, 400}}},
        // A gap of 8 or more is the desktop's own layout, kept.
        Case{"AWideGapIsKept",
             {{0, 0, 800, 600}, {810, 0, 800, 600}},
             1610,
             600,
             {{0, 0, 800, 600}, {810, 0, 800, 600}}}),
    [](const auto& layout) { return layout.param.name; });

}  // namespace
}  // namespace quelmora::x11
