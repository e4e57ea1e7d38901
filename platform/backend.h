#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime_error.h"
#include "platform/services/file_system.h"
#include "platform/services/picture_reader.h"
#include "platform/services/settings_store.h"
#include "platform/user32.h"

// The contract between the forms runtime and a backend: everything a backend
// implements, and nothing else. Backends live one per folder under platform/
// and are checked by the runtime contract suite (tests/contract/). What a
// backend calls back into the runtime is in platform/delivery.h; how a frame
// is laid out (pixel rectangles, stretched pictures, what changed, hit tests,
// tab order) is the core's, in platform/model/frame_layout.h, so that a backend only
// turns it into windows and pixels.
namespace quelmora {

class Control;
class Delivery;
class Form;
class Timer;
class WindowTitles;
struct Monitors;

// What changed in a control of a form, told to the form's view.
enum class ControlChange {
  kLeft,  // Left, Top, Width, Height or Visible: the control's place
  kTop,
  kWidth,
  kHeight,
  kVisible,
  kPicture,    // an image's picture (its size too, with stretch off)
  kFocus,      // the control takes the keyboard focus
  kList,       // a list's value or entries: show them again
  kSelection,  // only which entry of a file list is selected
};

// A form as the platform presents it: a top-level window titled by its
// caption (hidden until shown), made by Backend::CreateView and destroyed by
// the runtime before the backend is. Its timers and the title that other
// programs find are the runtime's (Backend::StartTimer, Backend::Titles).
// Destroyed with its form still loaded (a runtime torn down), it undoes what
// the unload would: nothing of the platform still shows or finds the window.
//
// Its input goes to the runtime raw: a release of any mouse button (not a
// wheel's turn) at a pixel of the form (Delivery::DeliverPointerRelease), a key, the pointer's
// position; the runtime decides what was clicked. Where things go and what
// they show is the core's: FrameLayout for the frame, the runtime's
// placement for a full-screen form and its covers (Delivery::PlacementOf,
// from its creation and again at Placed), PointerOf for the pointer,
// FolderRows for the folder list's rows.
//
// The timer rule, for every backend (TimerSchedule keeps it for those with a
// loop of their own): a timer ticks at its Interval from when it was started
// or its Interval last set.
// It ticks once per due time however late it is served: on time it keeps
// its cadence (each due time one Interval after the last), and late by more
// than its Interval it ticks once, then waits a whole Interval from then,
// never catching up. Timers due at one wake-up tick one after another, the
// one that fell due first first; one stopped by an earlier tick of the round
// does not tick, and one whose Interval an earlier tick set waits that
// Interval from then. A DoEvents inside a tick delivers what is left of the
// round, so no due tick is lost and none is delivered twice.
class FormView {
 public:
  virtual ~FormView() = default;
  // Each change of the form, told once after the model holds the new value:
  virtual void Shown() = 0;     // made visible and active (Show)
  virtual void Hidden() = 0;    // made invisible, still loaded (Hide)
  virtual void Unloaded() = 0;  // closed: take its window away at once
  // MousePointer or MouseIcon set: show the form's pointer.
  virtual void PointerChanged() = 0;
  // Shown above every window that is not topmost (SetWindowPos); a
  // full-screen form takes the keyboard and pointer here.
  virtual void ShownTopmost() = 0;
  virtual void Moved() = 0;  // Left or Top set: move the window there
  // A full-screen form's place changed with the monitors: its window and
  // covers go where Delivery::PlacementOf says.
  virtual void Placed() = 0;
  // Called once per change of one of the form's controls, likewise.
  virtual void ControlChanged(Control& control, ControlChange change) = 0;
};

// The machine under the runtime: clock, screen, services, windows, input
// positions and the event loop. The runtime is given its backend and owns
// it; it destroys every view before the backend, so a view may use its
// backend's members to its end.
class Backend {
 public:
  virtual ~Backend() = default;

  // The runtime this backend delivers events to; set before any call from
  // the runtime (a backend made before its runtime hears of nothing).
  Delivery& delivery() const { return *delivery_; }
  bool has_delivery() const { return delivery_ != nullptr; }

  // Milliseconds since the program started: never decreasing.
  virtual std::int64_t NowMs() const = 0;

  // Twips per device pixel of the primary screen (TwipsPerPixelAt of its
  // logical dpi, 15 at 96 dpi). Constant while the program runs.
  virtual double TwipsPerPixel() const = 0;
  // The screen's size in device pixels (hosted: the host window's size).
  virtual int ScreenWidthPixels() const = 0;
  virtual int ScreenHeightPixels() const = 0;
  // The monitors as they are now (platform/model/screen_layout.h), which
  // full-screen forms are placed on. A backend that sees them change calls
  // Delivery::DeliverMonitorsChanged, and the runtime places each
  // full-screen form again by the core's rule.
  virtual Monitors ScreenMonitors() = 0;

  // The picture decoder, the per-user settings store and the file system;
  // each lives as long as the backend.
  virtual PictureReader& Pictures() = 0;
  virtual SettingsStore& Settings() = 0;
  virtual FileSystem& Files() = 0;
  // The drive list's entries (the file system's own unless the backend
  // replaces them) and the folder the program starts in, absolute.
  virtual std::vector<Drive> AvailableDrives() { return Files().Drives(); }
  virtual std::string StartFolder() { return Files().CurrentFolder(); }

  // The seed of the runtime's random numbers: the system's randomness on a
  // desktop, a fixed value where runs must repeat. Read once.
  virtual std::uint32_t RandomSeed() = 0;
  // The command-line text after the program name, as the user gave it.
  virtual std::string CommandLine() = 0;
  // Delivers the events already waiting, then returns; never waits for more.
  virtual void ProcessPendingEvents() = 0;

  // A non-zero token that no other live window of this program (or, on a
  // shared simulated desktop, of any program) has. Counts from
  // kFirstWindowHandle unless the backend shares one count among programs.
  virtual WindowHandle NewWindowHandle() { return next_window_handle_++; }
  // The view of `form`, just created with its designed properties.
  virtual std::unique_ptr<FormView> CreateView(Form& form) = 0;
  // A form's timers, driven by the runtime by the timer rule above: started
  // when their form loads, restarted when their Interval is set (stopped
  // while it is 0), stopped when the form unloads or the runtime goes.
  virtual void StartTimer(Timer& timer) = 0;
  virtual void RestartTimer(Timer& timer) = 0;
  virtual void StopTimer(Timer& timer) = 0;
  // Where this program holds its windows' titles so that other programs of
  // the session find them (FindTopLevelWindow looks there); nullptr where
  // the window system itself finds windows by title. The runtime holds a
  // form's caption from before its view is made until after it unloads.
  virtual WindowTitles* Titles() { return nullptr; }
  // A top-level window of any program of the user's session on this display
  // titled exactly `title`, hidden ones included; 0 when there is none.
  virtual WindowHandle FindTopLevelWindow(std::string_view title) = 0;
  // The caret's position in screen pixels; (0, 0) where the program owns no
  // caret. Two reads with no input in between agree.
  virtual Point CaretPosition() = 0;
  // The pointer's position in device pixels of the screen. Two reads with no
  // movement in between agree, and two with any movement in between differ:
  // a move that rounds to the same device pixel (less than one at a
  // fractional scale) still reads one pixel further in its main direction,
  // for the exit watch compares positions only.
  virtual Point CursorPosition() = 0;

  // Shows the user a box for a runtime error that no handler trapped (the
  // text of RuntimeErrorMessage) where the platform has boxes; returns once
  // it is dismissed, at once where there is none or nobody can read it. The
  // error's line and the exit status are the runtime's.
  virtual void ShowRuntimeError(const RuntimeError& error) = 0;
  // Shows a modal box with `text`, `title` and one OK button, delivering
  // events meanwhile; returns once the user dismisses it.
  virtual void ShowMessageBox(std::string_view text, std::string_view title) = 0;
  // The program has ended: deliver no further event and leave the event loop.
  virtual void Quit() = 0;

 private:
  friend class Runtime;
  Delivery* delivery_ = nullptr;
  WindowHandle next_window_handle_ = kFirstWindowHandle;
};

// Twips per pixel at `dpi` logical dots per inch: 1440 / dpi, and 96 dpi's
// 15 when the platform reports no density.
inline double TwipsPerPixelAt(double dpi) { return 1440.0 / (dpi > 0 ? dpi : 96.0); }
// The logical dpi that `twips_per_pixel` stands for.
inline double DpiOf(double twips_per_pixel) { return 1440.0 / twips_per_pixel; }

}  // namespace quelmora
