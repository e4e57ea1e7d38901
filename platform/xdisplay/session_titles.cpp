/*
 * Opens the titles of the X display, without which nothing is returned, then adds those shared
 * through the runtime folder when WAYLAND_DISPLAY is set and that folder opens.
 */
#include "platform/xdisplay/session_titles.h"

#include <cstdlib>
#include <vector>

#include "platform/posix/runtime_titles.h"
#include "platform/xdisplay/display_titles.h"

namespace quelmora::x11 {

std::unique_ptr<WindowTitles> OpenSessionTitles(const std::string& display, std::string& error) {
  std::unique_ptr<WindowTitles> on_display = DisplayTitles::Open(display, error);
  if (!on_display) return nullptr;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (wayland == nullptr || *wayland == '\0') return on_display;
  std::string ignored;  // no runtime folder to share: the display's titles alone
  std::unique_ptr<WindowTitles> in_session =
      posix::RuntimeTitles::Open(runtime != nullptr ? runtime : "", wayland, ignored);
  // A failure here leaves `error` untouched: the caller still gets working titles, only without
  // the session's share.
  if (!in_session) return on_display;
  std::vector<std::unique_ptr<WindowTitles>> places;
  // The display's titles come first in the list, the session's second.
  places.push_back(std::move(on_display));
  places.push_back(std::move(in_session));
  return std::make_unique<TitlesInEvery>(std::move(places));
}

}  // namespace quelmora::x11
