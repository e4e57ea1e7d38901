#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/picture_reader.h"
#include "platform/runtime_error.h"
#include "platform/settings_store.h"
#include "platform/user32.h"

namespace quelmora {

class Form;
class FormView;

// What a backend implements for the runtime: the screen, the machine's
// services, windows, input positions and the event loop. The runtime adds the
// semantics every backend shares (journal, unload rules, runtime errors), so
// a backend does only what its platform does. Backends live one per folder
// under platform/ and are checked by the runtime contract suite.
class Backend {
 public:
  virtual ~Backend() = default;

 private:
  friend class Runtime;

  // Twips per device pixel of the primary screen: 1440 / its logical dpi
  // (15 at 96 dpi). Constant while the program runs.
  virtual double TwipsPerPixel() const = 0;
  // The primary screen's size in device pixels.
  virtual int ScreenWidthPixels() const = 0;
  virtual int ScreenHeightPixels() const = 0;

  // The picture decoder, the per-user settings store and the file system;
  // each outlives the runtime's use of it.
  virtual PictureReader& Pictures() = 0;
  virtual SettingsStore& Settings() = 0;
  virtual FileSystem& Files() = 0;
  // The drive list's entries (the file system's own unless the backend
  // replaces them) and the folder the program starts in, absolute.
  virtual std::vector<Drive> AvailableDrives() { return Files().Drives(); }
  virtual std::string StartFolder() { return Files().CurrentFolder(); }

  // The next uniform number in [0, 1): never 1, steps of at most 2^-24.
  virtual float NextRandom() = 0;
  // The command-line text after the program name, as the user gave it.
  virtual std::string CommandLine() = 0;
  // Delivers the events already waiting, then returns; never waits for more.
  virtual void ProcessPendingEvents() = 0;

  // A non-zero token that no other live window of this program has.
  virtual WindowHandle NewWindowHandle() = 0;
  // Presents `form` (a top-level window titled by its caption, hidden until
  // shown, its timers running) until it is unloaded; destroyed after that.
  virtual std::unique_ptr<FormView> CreateView(Form& form) = 0;
  // A top-level window of any program of the user's session on this display
  // titled exactly `title`, hidden ones included; 0 when there is none.
  virtual WindowHandle FindTopLevelWindow(std::string_view title) = 0;
  // The caret's position in screen pixels; (0, 0) where the program owns no
  // caret. Two reads with no input in between agree.
  virtual Point CaretPosition() = 0;
  // The pointer's position in device pixels of the screen. Two reads with no
  // movement in between agree.
  virtual Point CursorPosition() = 0;

  // Tells the user of a runtime error that no handler trapped; returns once
  // told (at once where nobody can read it).
  virtual void ShowRuntimeError(const RuntimeError& error) = 0;
  // Shows a modal box with `text`, `title` and one OK button, delivering
  // events meanwhile; returns once the user dismisses it.
  virtual void ShowMessageBox(std::string_view text, std::string_view title) = 0;
  // The program has ended: deliver no further event and leave the event loop.
  virtual void Quit() = 0;
};

}  // namespace quelmora
