/*
 * Runs ChooseBackend over one table of hosted mode, QUELMORA_BACKEND and WAYLAND_DISPLAY, passed
 * in as plain values, so the process environment plays no part.
 */
#include "programs/linux/backend_choice.h"

#include <gtest/gtest.h>

namespace quelmora::program {
namespace {

using System = BackendChoice::System;

struct Case {
  bool hosted;
  const char* forced;           // QUELMORA_BACKEND; null: unset
  const char* wayland_display;  // WAYLAND_DISPLAY; null: unset
  System system;
  bool is_forced;
  bool error = false;
};

// Empty counts as unset: an empty WAYLAND_DISPLAY gives X11, and an empty QUELMORA_BACKEND leaves
// the choice to WAYLAND_DISPLAY, unforced. Names match by case, so "Wayland" is an error, and an
// unknown name is an error in hosted mode too.
const Case kCases[] = {
    {false, nullptr, nullptr, System::kX11, false},
    {false, nullptr, "wayland-1", System::kWayland, false},
    {false, nullptr, "", System::kX11, false},
    {false, "", "wayland-1", System::kWayland, false},
    {false, "x11", "wayland-1", System::kX11, true},
    {false, "wayland", nullptr, System::kWayland, true},
    // A daemon's window is an X window, whatever the session.
    {true, nullptr, "wayland-1", System::kX11, false},
    {true, "wayland", "wayland-1", System::kX11, false},
    {false, "Wayland", "wayland-1", System::kX11, false, true},
    {true, "gtk", nullptr, System::kX11, false, true},
};

TEST(BackendChoice, FollowsTheSessionTheVariableAndHostedMode) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "hosted " << c.hosted << ", QUELMORA_BACKEND "
                                    << (c.forced ? c.forced : "(unset)") << ", WAYLAND_DISPLAY "
                                    << (c.wayland_display ? c.wayland_display : "(unset)"));
    const BackendChoice choice = ChooseBackend(c.hosted, c.forced, c.wayland_display);
    EXPECT_EQ(!choice.error.empty(), c.error);
    // With an error there is no choice to compare; the system and is_forced columns of such rows
    // are not checked.
    if (c.error) continue;
    EXPECT_EQ(choice.system, c.system);
    EXPECT_EQ(choice.forced, c.is_forced);
  }
}

}  // namespace
}  // namespace quelmora::program
