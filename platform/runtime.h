#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/model/decoded_pictures.h"
#include "platform/model/file_browser.h"
#include "platform/model/form.h"
#include "platform/model/journal.h"
#include "platform/model/picture.h"
#include "platform/model/screen_layout.h"
#include "platform/runtime_error.h"
#include "platform/user32.h"

namespace quelmora {

class Delivery;

// The forms runtime as the program sees it. The public part is what the
// program's code calls; what a backend calls back is Delivery
// (platform/delivery.h), which only backends, tools and tests include. The
// runtime holds the semantics every backend shares (journal, unload rules,
// error handling, random numbers, the end of the program) and owns its
// backend: forms and their views go before the backend does.
class Runtime final {
 public:
  explicit Runtime(std::unique_ptr<Backend> backend);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // ---- What the program's code uses ----

  // Creates the form hidden from its design, with a window titled by its
  // caption, and runs its Form_Load. A form of that name already loaded is
  // returned as it is.
  Form& Load(const FormDesign& design, FormEvents& events);
  // Primary screen size in twips.
  double ScreenWidth() const;
  double ScreenHeight() const;
  // Decodes the picture file at `path`. Missing, unreadable or not a picture:
  // a runtime error.
  Picture LoadPicture(const std::string& path);
  // The stored text, or `default_value` when the key is absent.
  std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                         std::string_view default_value);
  // Stores `value`; a store that cannot be written is a runtime error.
  void SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                   std::string_view value);
  // The next uniform number in [0, 1).
  float Rnd();
  // The command-line text after the program name.
  std::string Command();
  // Handles the events that are already waiting, then returns.
  void DoEvents();
  // Ends the program at once: no further handler runs.
  void End();
  // The window-system calls, journaled.
  User32& user32();
  // Shows a modal message box with one OK button; returns once it is dismissed.
  void MsgBox(std::string_view text, std::string_view title);
  // The separator of folder paths: '/' or '\'.
  char PathSeparator() { return backend_->Files().Separator(); }
  // Changes the current drive (a drive list entry's text or a path on the
  // drive). Runtime error 68 when the drive is not ready.
  void ChDrive(std::string_view drive);
  // Makes `folder` the current folder of its drive; the current drive stays.
  // Runtime error 76 when the folder cannot be entered.
  void ChDir(const std::string& folder);

  // Runs `main` as the program's first code; the program ends when it has
  // returned and no form is loaded.
  void RunMain(const std::function<void()>& main);

  // The backend side: for backends, tools and tests (platform/delivery.h).
  Delivery& delivery();

  // Where the line of an untrapped runtime error is written (the program's
  // stderr on a desktop); none by default. Set by an entry point, before Main.
  void set_error_output(std::FILE* output) { error_output_ = output; }
  // 0, or kRuntimeErrorExitStatus once an untrapped runtime error has ended
  // the program: what an entry point returns unless its loop failed.
  int exit_status() const { return exit_status_; }

 private:
  class JournaledUser32;

  // Runs one event handler with the runtime's error rules, then ends the
  // program if nothing is left loaded.
  template <typename Handler>
  void Dispatch(Handler&& handler);

  class BackendSide;
  class Lifecycle;
  DriveTable& drive_table();
  std::vector<Form*> LoadedForms() const;
  void EndIfIdle();
  Form* FormOfWindow(WindowHandle window) const;
  Picture DecodeDesigned(const DesignedPicture& picture);

  // Declared first, so destroyed last: every view below goes while its
  // backend is whole.
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<BackendSide> side_;
  std::unique_ptr<Lifecycle> lifecycle_;
  Journal journal_;
  std::mt19937 random_;
  std::unique_ptr<JournaledUser32> user32_;
  std::vector<std::unique_ptr<Form>> forms_;
  std::vector<std::unique_ptr<FormView>> views_;
  // Each full-screen form's place, decided here for every backend.
  std::vector<std::pair<const Form*, FullScreenPlacement>> placements_;
  std::shared_ptr<const PictureData> builtin_cache_[2];
  std::unique_ptr<DriveTable> drive_table_;
  DecodedPictures decoded_;
  std::FILE* error_output_ = nullptr;
  int exit_status_ = 0;
  bool main_returned_ = false;
  bool ended_ = false;
};

}  // namespace quelmora
