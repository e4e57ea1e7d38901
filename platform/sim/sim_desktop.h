#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/model/journal.h"
#include "platform/model/screen_layout.h"
#include "platform/user32.h"

namespace quelmora {

class Form;
class SimBackend;

// Something the user does on the simulated desktop at a virtual time.
struct SimInput {
  enum class Kind {
    kCursor,       // pointer to (x, y)
    kCaret,        // caret to (x, y)
    kClick,        // on the bare part of the active form
    kImageClick,   // on image `target`(x)
    kClickAt,      // at pixel (x, y) of the active form's client area
    kKey,          // key_code pressed
    kButtonClick,  // push button `target`
    kDrive,        // the drive list entry named `target` selected
    kFolder,       // folder `target` opened in the folder list
    kFile,         // file list entry `target` clicked
    kClose,        // the active form's window closed by other means
    kDeactivate,   // another program's window takes the keyboard from it
    kDismiss,      // the open message box's OK
  };
  Kind kind;
  int x = 0;
  int y = 0;
  int key_code = 0;
  std::string target;
};

// An injected input names a control that the active form does not have.
struct SimInputError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Thrown out of a message box that nothing will ever dismiss: the simulation
// has run out of input and time, and stops there.
struct SimulationOver {};

// The simulated screen: 1024 x 768 pixels at 15 twips a pixel unless told.
struct SimScreen {
  int width_px = 1024;
  int height_px = 768;
  double twips_per_pixel = 15;
};

// The simulated world that programs run in: one screen, one pointer, one
// caret, the top-level windows of every program on it, and the virtual clock
// that drives them all. Nothing here reads a real clock or sleeps.
class SimDesktop : public Clock {
 public:
  using Screen = SimScreen;

  explicit SimDesktop(Screen screen = {});
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  const Screen& screen() const { return screen_; }
  // The monitors: the screen alone unless told. Full-screen forms are
  // placed on them; a change is told to every program on the desktop, as a
  // monitor plugged in or out mid-run.
  const Monitors& monitors() const { return monitors_; }
  void SetMonitors(Monitors monitors);
  std::int64_t NowMs() const override { return now_ms_; }
  Point cursor() const { return cursor_; }
  Point caret() const { return caret_; }

  // A window of some other program, present from now on.
  void AddForeignWindow(const std::string& title);
  // Schedules `input` at virtual time `at_ms` (now or later); inputs at one
  // time run in the order given, before timers due then.
  void At(std::int64_t at_ms, SimInput input);
  // Applies `input` now, as the user's action.
  void Apply(const SimInput& input);
  // Moves the clock on by `ms` without running anything, as a machine too
  // busy to serve its programs: what fell due meanwhile runs late.
  void Stall(std::int64_t ms) { now_ms_ += ms; }
  // Runs everything due up to `until_ms`, then leaves the clock there.
  void RunUntil(std::int64_t until_ms);
  // Runs until every program has ended and no input is pending, or `limit_ms`.
  void RunUntilEnded(std::int64_t limit_ms);
  bool AllEnded() const;
  // Handles input and timers until the open message box is dismissed.
  // Throws SimulationOver when nothing is left to happen before the limit
  // of the run in progress.
  void RunMessageBox();

  // ---- For SimBackend ----
  void Attach(SimBackend& runtime);
  void Detach(SimBackend& runtime);
  WindowHandle NewWindowHandle() { return next_hwnd_++; }
  void AddWindow(WindowHandle hwnd, std::string_view title);
  void RemoveWindow(WindowHandle hwnd);
  WindowHandle FindWindow(std::string_view title) const;
  // The form that clicks and keys go to.
  void Activate(Form* form, SimBackend* owner);
  void Deactivate(const Form* form);
  Form* active() const { return active_; }

 private:
  struct Window {
    WindowHandle hwnd;
    std::string title;
  };
  struct Pending {
    std::int64_t at_ms;
    std::uint64_t order;
    SimInput input;
  };
  // Runs the earliest input or timer due at or before `until_ms`; false if none.
  bool Step(std::int64_t until_ms);
  void ApplyToForm(Form& form, SimBackend& owner, const SimInput& input);
  void ApplyToControls(Form& form, SimBackend& owner, const SimInput& input);

  Screen screen_;
  Monitors monitors_;
  std::int64_t now_ms_ = 0;
  Point cursor_;
  Point caret_;
  WindowHandle next_hwnd_ = kFirstWindowHandle;
  std::vector<Window> windows_;
  std::vector<Pending> pending_;  // kept sorted by (at_ms, order)
  std::uint64_t next_order_ = 0;
  std::vector<SimBackend*> runtimes_;
  Form* active_ = nullptr;
  SimBackend* active_owner_ = nullptr;
  std::int64_t until_ms_ = 0;  // the limit of the run in progress
  int message_boxes_ = 0;      // open, nested
  bool dismissed_ = false;
};

}  // namespace quelmora
