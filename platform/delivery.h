#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/model/file_browser.h"
#include "platform/model/form.h"
#include "platform/model/journal.h"
#include "platform/model/screen_layout.h"

// What a backend calls back into the runtime, and what tools and tests read
// of it. The program's own code never includes this header: it sees only
// platform/runtime.h.
namespace quelmora {

class Delivery {
 public:
  // Each runs the handler with the runtime's error rules, then ends the
  // program when Main has returned and nothing is left loaded. Events for an
  // unloaded form, or after the end, are dropped.
  virtual void DeliverTick(Timer& timer) = 0;
  // A mouse button (any, not a wheel's turn) released over `form` after a
  // press there: at `pixel`
  // of its client area, or with none on what is not the form's client area
  // (a cover on another monitor). The runtime decides what was clicked: the
  // topmost visible image under the pointer (FrameLayout::ImageAt), else
  // the bare form. An image raises the form's "Click" control event for
  // itself (FormEvents::ControlEvent), the bare form Form_Click.
  virtual void DeliverPointerRelease(Form& form, std::optional<Point> pixel) = 0;
  // A click aimed at `image` by name, as the simulated user clicks: the
  // image's own when it is visible, else the bare form's behind it.
  virtual void DeliverImageClick(Image& image) = 0;
  // A key press while `form` is active; `shift` is 1 Shift, 2 Ctrl, 4 Alt.
  virtual void DeliverKeyDown(Form& form, std::int16_t key_code, std::int16_t shift) = 0;
  // A push button pressed.
  virtual void DeliverButtonClick(CommandButton& button) = 0;
  // The user selects a drive list entry, opens a folder of a folder list,
  // clicks an entry of a file list, or closes a window by other means.
  virtual void DeliverDriveSelect(DriveList& list, const std::string& entry_text) = 0;
  virtual void DeliverFolderOpen(DirList& list, const std::string& folder) = 0;
  virtual void DeliverFileClick(FileList& list, int index) = 0;
  virtual void DeliverClose(Form& form) = 0;
  // Another program's window took the keyboard from `form` (where nothing
  // grabs it, as on Wayland): the form's Form_Deactivate.
  virtual void DeliverDeactivate(Form& form) = 0;
  // The monitors changed (one plugged in or out, a new mode, another
  // primary): each full-screen form is placed again, and its view told.
  virtual void DeliverMonitorsChanged() = 0;
  // Where a full-screen form's window and covers go; null for other forms.
  virtual const FullScreenPlacement* PlacementOf(const Form& form) const = 0;

  // The journal of everything the program does; a sink makes it write.
  virtual Journal& journal() = 0;
  // The drives, the current drive and each drive's current folder.
  virtual DriveTable& drive_table() = 0;
  virtual bool ended() const = 0;
  // The process's exit status as the program's own code leaves it: 0, or
  // kRuntimeErrorExitStatus once an untrapped runtime error has ended it.
  virtual int exit_status() const = 0;
  // The journal's clock: the backend's milliseconds since the start.
  virtual std::int64_t NowMs() const = 0;
  // Loaded forms, oldest first.
  virtual std::vector<Form*> LoadedForms() const = 0;
  // The backend the runtime was given.
  virtual Backend& backend() const = 0;

 protected:
  ~Delivery() = default;
};

}  // namespace quelmora
