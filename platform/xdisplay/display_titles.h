#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/window_titles.h"

struct xcb_connection_t;

// Top-level window titles shared by every copy of the program on one X
// screen, however its display is named: a copy that has a window with a
// title owns an X selection for that title and screen, as window managers
// own WM_S<n>. The server gives a selection up when its owner's connection
// ends, so a crash or a kill never blocks the next start, and nothing is
// kept in files. A start selection makes "look for the others, then show my
// window" one step for each copy started at the same moment. The window
// that owns a selection names the program, its machine, process and command
// line as a client's window does, so that `xlsclients -l` and `xprop` tell
// which process holds a title.
namespace quelmora::x11 {

class DisplayTitles final : public WindowTitles {
 public:
  // On a connection of its own to `display` ("" for $DISPLAY); null, with
  // `error` set, when the display cannot be opened.
  static std::unique_ptr<DisplayTitles> Open(const std::string& display, std::string& error);
  ~DisplayTitles() override;
  DisplayTitles(const DisplayTitles&) = delete;
  DisplayTitles& operator=(const DisplayTitles&) = delete;

  // WindowTitles
  bool Exists(std::string_view title) const override;
  Handle Hold(std::string_view title) override;
  Handle HoldStart(int wait_ms) override;
  void Release(Handle handle) override;

 private:
  DisplayTitles(xcb_connection_t* connection, int screen);
  std::uint32_t AtomOf(std::string_view kind, std::string_view name, bool create) const;
  Handle TryOwn(std::uint32_t atom);
  // Names `owner` as this process's window.
  void Label(std::uint32_t owner);

  xcb_connection_t* connection_;
  int screen_number_;
  std::uint32_t root_;
  std::uint32_t pid_atom_ = 0;  // _NET_WM_PID, once a selection is held
};

}  // namespace quelmora::x11
