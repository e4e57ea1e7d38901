#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/posix_desktop/desktop_backend.h"
#include "platform/services/window_titles.h"
#include "platform/xdisplay/x11_display.h"

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace quelmora::x11 {

class X11FormView;

// The forms runtime straight on the X server, for the saver screen: one
// connection, no toolkit; the loop, clock and services are the POSIX
// desktop's (posix::DesktopBackend).
//
// Implements: the Backend contract for forms drawn on the form (images,
// outlines, rectangles) with timers, clicks, keys and closing by the window
// manager; a full-screen form above every window, with the keyboard and
// pointer grabbed and black covers on the other monitors; hosted in a window
// another program owns; pictures through gdk-pixbuf; files and settings
// through POSIX.
// Does not: present windowed controls other than a picture box that only
// holds the focus (buttons, text boxes, lists: the dialog is Qt's); show a
// box for a message or a runtime error (the runtime writes the error's line
// to stderr, where the daemons that start a saver keep it; a message box's
// text goes there too); report a caret (0, 0).
class X11Backend final : public posix::DesktopBackend {
 public:
  // A window another program owns, to draw the saver into.
  struct Host {
    std::optional<std::uint32_t> window;  // empty: the root window
  };

  // Connects to the display (options.display; empty: $DISPLAY); null with
  // `error` set when it cannot be opened or the host window cannot be drawn
  // into. Hosted (`host`): the saver is drawn into that window at its size,
  // and the window's owner has the input and ends the program; no copy
  // looks for another.
  static std::unique_ptr<X11Backend> Connect(Options options, std::string& error,
                                             std::optional<Host> host = std::nullopt);
  ~X11Backend() override;

  bool hosted() const { return host_.has_value(); }
  // The window of `form`'s view, for tests that read back what it drew or
  // send it input.
  static xcb_window_t WindowOf(const Form& form);

  // ---- For the views ----
  struct HostWindow {
    xcb_window_t id = 0;
    int width = 0;
    int height = 0;
    std::uint8_t depth = 0;
    xcb_visualid_t visual = 0;
    xcb_colormap_t colormap = 0;
  };
  xcb_connection_t* connection() const { return connection_; }
  const xcb_screen_t& screen() const { return *screen_; }
  const Formats& formats() const { return formats_; }
  const xcb_visualtype_t* visual() const { return visual_; }
  const std::optional<HostWindow>& host() const { return host_; }
  xcb_atom_t wm_protocols() const { return wm_protocols_; }
  xcb_atom_t wm_delete_window() const { return wm_delete_window_; }
  xcb_atom_t net_wm_name() const { return net_wm_name_; }
  xcb_atom_t utf8_string() const { return utf8_string_; }
  // A view takes the events of its windows while it lives.
  void AddView(X11FormView* view) { views_.push_back(view); }
  void RemoveView(X11FormView* view);
  // With `from_events`, the pointer's position comes from NotePointer (read
  // from the server once, now); without, from the server at each read.
  //
  // On XWayland it always comes from the events, and changes by the moves
  // they show: XWayland learns where the pointer is only when it comes over
  // one of its windows (a window mapped beneath it, an output added), and
  // until then answers a stale place, which the first event corrects
  // without a move of the user's.
  void TrackPointer(bool from_events);
  void NotePointer(int x, int y);
  // The keysym in the first column of key `keycode`.
  std::uint32_t KeysymOf(xcb_keycode_t keycode);

  int ScreenWidthPixels() const override;
  int ScreenHeightPixels() const override;
  Monitors ScreenMonitors() override { return monitors_; }
  std::unique_ptr<FormView> CreateView(Form& form) override;
  WindowHandle FindTopLevelWindow(std::string_view title) override;
  // The titles of windows shared with the other copies on this screen (and
  // its Wayland session); null when hosted.
  WindowTitles* Titles() override { return titles_.get(); }
  Point CursorPosition() override;

 private:
  X11Backend(Options options, xcb_connection_t* connection, const xcb_screen_t* screen,
             std::optional<HostWindow> host, Formats formats, std::unique_ptr<WindowTitles> titles);
  void Dispatch(const xcb_generic_event_t& event);
  // `monitors` as read from the server, reaching the screen's edges on
  // XWayland.
  Monitors OnXWayland(Monitors monitors) const;
  // The screen or its monitors changed: read them again, and the runtime
  // places the full-screen forms again.
  void MonitorsChanged();

  // posix::DesktopBackend
  int ConnectionFd() const override { return xcb_get_file_descriptor(connection_); }
  bool DispatchEvents() override;
  bool PrepareToWait() override;
  void FinishWait(bool readable) override { readable_ = readable; }
  bool Flush() override;
  void Draw() override;
  bool Lost() override;

  xcb_connection_t* connection_;
  const xcb_screen_t* screen_;
  Monitors monitors_;  // as they are now
  // The screen the program was started on, which it measures itself by
  // however the monitors change later.
  PixelRect primary_at_start_;
  std::uint8_t randr_first_event_ = 0;  // 0: no RandR change events
  Formats formats_;
  const xcb_visualtype_t* visual_ = nullptr;
  std::optional<HostWindow> host_;
  xcb_atom_t wm_protocols_ = 0;
  xcb_atom_t wm_delete_window_ = 0;
  xcb_atom_t net_wm_name_ = 0;
  xcb_atom_t utf8_string_ = 0;
  xcb_key_symbols_t* keysyms_ = nullptr;
  std::vector<X11FormView*> views_;
  std::unique_ptr<WindowTitles> titles_;
  bool lost_ = false;
  // Whether the socket may hold events not read yet: not after a wait that
  // ended with nothing to read there (a timer's wake-up).
  bool readable_ = true;
  // An event found queued just before a wait, handled first.
  xcb_generic_event_t* held_event_ = nullptr;
  bool xwayland_ = false;
  bool pointer_from_events_ = false;
  Point pointer_;
  // XWayland: where the last event put the pointer, once one has.
  std::optional<Point> pointer_seen_;
};

}  // namespace quelmora::x11
