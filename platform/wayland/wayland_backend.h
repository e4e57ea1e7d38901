#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/model/screen_layout.h"
#include "platform/posix/runtime_titles.h"
#include "platform/posix_desktop/desktop_backend.h"
#include "platform/wayland/surface_role.h"

struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wp_viewport;
struct wp_viewporter;
struct zwp_keyboard_shortcuts_inhibit_manager_v1;
struct xdg_wm_base;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace quelmora::wayland {

class Seat;
class WaylandFormView;

// One output of the compositor, as it announced itself.
struct Output {
  std::uint32_t name = 0;  // the registry's
  wl_output* output = nullptr;
  int width = 0;  // the current mode, in device pixels, as the output shows it
  int height = 0;
  int scale = 1;  // wl_output's, whole: a fractional one rounded up
  // Its size in surface units and its place on the desktop (xdg-output);
  // 0 and unknown where the compositor says not.
  int logical_width = 0;
  int logical_x = 0;
  int logical_y = 0;
  bool placed = false;  // logical_x and logical_y are known
  bool done = false;    // its first description is complete
  // Called at each complete description.
  std::function<void()> on_done;
  // What the description said so far.
  int mode_width = 0;
  int mode_height = 0;
  int transform = 0;
  void Done();
  // Device pixels a surface unit: fractional too (1.25 at 125 %), from the
  // logical size where it is known.
  double units() const {
    return logical_width > 0 && width > 0 ? static_cast<double>(width) / logical_width : scale;
  }
  zxdg_output_v1* xdg_output = nullptr;
};

// The forms runtime straight on a Wayland compositor, for the saver screen:
// one connection, no toolkit. Its event loop waits on the connection, the
// exit signals and the next timer, and nothing else.
//
// Implements: the Backend contract for forms drawn on the form (images and
// their outlines) with timers, clicks, keys and closing by the compositor; a
// full-screen form on the output the runtime places it on (ScreenMonitors
// names the primary) and black covers on every other, above every window with
// the keyboard where the compositor has the wlr layer shell, else xdg
// fullscreen toplevels; the pointer hidden over them; pictures through
// gdk-pixbuf; files and settings through POSIX; copies that find each other
// through lock files in the session's runtime folder.
// Does not: present windowed controls (the dialog is Qt's); show a box for a
// message or a runtime error (the runtime writes the error's line to stderr;
// a message box's text goes there too); report a caret (0, 0); draw shapes.
class WaylandBackend final : public posix::DesktopBackend {
 public:
  // Connects to the compositor (options.display; empty: $WAYLAND_DISPLAY); null with `error` set
  // when there is none, or it lacks what the saver needs (shared memory, a seat, viewports and one
  // of the two shells), or it has no output; `*closed` (when given) is set when one answered and
  // then closed the connection (its session is ending: no other window system is worth trying).
  static std::unique_ptr<WaylandBackend> Connect(Options options, std::string& error,
                                                 bool* closed = nullptr);
  ~WaylandBackend() override;

  // Whether full-screen forms are layer-shell overlays (else xdg toplevels).
  bool has_layer_shell() const { return layer_shell_ != nullptr; }
  wl_display* display() const { return display_; }

  // ---- For the views and the seat ----
  wl_compositor* compositor() const { return compositor_; }
  wl_subcompositor* subcompositor() const { return subcompositor_; }
  wl_shm* shm() const { return shm_; }
  wp_viewporter* viewporter() const { return viewporter_; }
  // Null where the compositor does not offer it.
  zwp_keyboard_shortcuts_inhibit_manager_v1* shortcuts_inhibit_manager() const {
    return shortcuts_inhibit_manager_;
  }
  xdg_wm_base* wm_base() const { return wm_base_; }
  LayerShell* layer_shell() const { return layer_shell_; }
  // Outputs in the order the compositor announced them.
  const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
  Seat& seat() { return *seat_; }
  void AddView(WaylandFormView* view) { views_.push_back(view); }
  void RemoveView(WaylandFormView* view);
  // The output ScreenMonitors names `id`; null when it has gone.
  const Output* OutputNamed(std::uint64_t id) const;
  // Destroys `surface` and its viewport once the compositor has answered
  // what was sent before now: events already on their way may name the
  // surface (a pointer's or keyboard's leave as its output goes), and one
  // destroyed under them could never be released. Its user data is cleared
  // at once, so that no input reaches its view meanwhile.
  void DestroySurfaceLater(wl_surface* surface, wp_viewport* viewport);

  int ScreenWidthPixels() const override { return screen_width_; }
  int ScreenHeightPixels() const override { return screen_height_; }
  // One monitor an output, named by its registry name, at its place on the
  // desktop (xdg-output; else side by side in the order announced) with its
  // size in device pixels. The primary is the output at the desktop's
  // origin, else the first announced: Wayland names none.
  Monitors ScreenMonitors() override;
  std::unique_ptr<FormView> CreateView(Form& form) override;
  WindowHandle FindTopLevelWindow(std::string_view title) override;
  // The titles of windows shared with the other copies in this session.
  WindowTitles* Titles() override { return titles_.get(); }
  Point CursorPosition() override;

 private:
  WaylandBackend(Options options, wl_display* display,
                 std::unique_ptr<posix::RuntimeTitles> titles);
  bool BindGlobals(std::string& error, bool& closed);
  void Global(std::uint32_t name, const char* interface, std::uint32_t version);
  void GlobalRemoved(std::uint32_t name);
  // Asks the compositor for `output`'s size in surface units.
  void DescribeLogically(Output& output);
  static void DestroyOutput(Output& output);
  // An output came, went or changed: the views and the runtime hear of it.
  void OutputsChanged();
  struct Retired;
  static void DestroyRetired(Retired& retired);
  // Handles what the compositor sends until it has answered what was sent
  // (a second at most), so that nothing queued names what is destroyed.
  void SettleBeforeClosing();

  // posix::DesktopBackend
  int ConnectionFd() const override;
  bool DispatchEvents() override;
  bool PrepareToWait() override;
  void FinishWait(bool readable) override;
  bool Flush() override;
  void Draw() override;
  bool Lost() override;

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  zwp_keyboard_shortcuts_inhibit_manager_v1* shortcuts_inhibit_manager_ = nullptr;
  xdg_wm_base* wm_base_ = nullptr;
  LayerShell* layer_shell_ = nullptr;
  zxdg_output_manager_v1* output_manager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::unique_ptr<Seat> seat_;
  int screen_width_ = 0;
  int screen_height_ = 0;
  std::vector<WaylandFormView*> views_;
  // Surfaces destroyed once their batch's sync is answered.
  struct Retired {
    wl_callback* answered = nullptr;
    wl_surface* surface = nullptr;
    wp_viewport* viewport = nullptr;
  };
  std::vector<std::unique_ptr<Retired>> retired_;
  std::unique_ptr<posix::RuntimeTitles> titles_;
  bool lost_ = false;
  bool closing_ = false;  // the backend is being destroyed, its runtime gone
};

}  // namespace quelmora::wayland
