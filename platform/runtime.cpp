/*
 * Carries calls between the program's code and one backend, in both directions, under shared rules
 * for errors, journaling and the program's end. The program calls in through Runtime and the
 * User32 it hands out; the backend calls back through BackendSide, which runs the program's
 * handlers inside Dispatch. Dispatch turns a RuntimeError into a message and the end of the
 * program, and otherwise ends it once main has returned and no form is loaded. BackendSide and
 * JournaledUser32 work on Runtime's own state by reference. An unloaded Form stays in forms_ until
 * the Runtime goes, hence the many loaded() checks.
 */
#include "platform/runtime.h"

#include "platform/delivery.h"
#include "platform/model/frame_layout.h"
#include "platform/services/window_titles.h"

#include <algorithm>
#include <memory>

namespace quelmora {

// Passes lookups and position reads on to the backend and journals what came back, so the journal
// holds the values the program acted on.
class Runtime::JournaledUser32 final : public User32 {
 public:
  explicit JournaledUser32(Runtime& runtime) : runtime_(runtime) {}

  WindowHandle FindWindowA(std::string_view title) override {
    const WindowHandle found = runtime_.backend_->FindTopLevelWindow(title);
    Record("FindWindowA", {JournalValue::Text(title), JournalValue::Int(found)});
    return found;
  }

  bool GetCaretPos(Point& point) override {
    point = ReadOnce(caret_, &Backend::CaretPosition);
    Record("GetCaretPos", {JournalValue::Int(point.x), JournalValue::Int(point.y)});
    return true;
  }

  bool GetCursorPos(Point& point) override {
    point = ReadOnce(cursor_, &Backend::CursorPosition);
    Record("GetCursorPos", {JournalValue::Int(point.x), JournalValue::Int(point.y)});
    return true;
  }

  // While a tick is delivered, the caret and the pointer are read from the
  // backend once: the saver checks both after each procedure a tick runs,
  // and each read can cost round trips to a display server (under Wine
  // several, to wineserver and to X). A tick within a tick (a message box's
  // loop) reads afresh, and so does anything outside a tick.
  class TickReads {
   public:
    explicit TickReads(JournaledUser32& user32) : user32_(user32) {
      // Counted up at both ends of a tick, so a nested tick leaves the outer one with a new number
      // too. Outer tick 1 reads the pointer; a nested tick runs as 2 and leaves tick_ at 3; the
      // outer tick's next read finds 1 stored, not 3, and asks the backend again.
      ++user32_.tick_, ++user32_.ticks_open_;
    }
    ~TickReads() { ++user32_.tick_, --user32_.ticks_open_; }
    TickReads(const TickReads&) = delete;
    TickReads& operator=(const TickReads&) = delete;

   private:
    JournaledUser32& user32_;
  };

  // Journals the call before looking for the window, so a call on an unknown handle leaves a line
  // too. Position and size go to the journal only; the form is touched just when the call both
  // asks for topmost and carries the show flag. Other combinations on a loaded form's window
  // change nothing and return true.
  bool SetWindowPos(WindowHandle window, WindowHandle insert_after, int x, int y, int cx, int cy,
                    unsigned flags) override {
    Record("SetWindowPos",
           {JournalValue::Int(insert_after), JournalValue::Int(x), JournalValue::Int(y),
            JournalValue::Int(cx), JournalValue::Int(cy), JournalValue::Int(flags)});
    Form* form = runtime_.FormOfWindow(window);
    if (form == nullptr) return false;
    if (insert_after == kInsertTopmost && (flags & kPosShowWindow) != 0) form->ShowTopmost();
    return true;
  }

 private:
  struct Read {
    Point point;
    // All ones, a number the counter does not reach in practice, so the first read within a tick
    // goes to the backend.
    std::uint64_t tick = ~std::uint64_t{0};
  };
  // Serves both positions, each with its own Read, so caching the caret says nothing about the
  // pointer. The stored point is reused only when a tick is open and the numbers match. A read
  // made between ticks is stored as well, but the next tick has a higher number and does not use
  // it.
  Point ReadOnce(Read& read, Point (Backend::*position)()) {
    if (ticks_open_ == 0 || read.tick != tick_) {
      read.point = (runtime_.backend_.get()->*position)();
      read.tick = tick_;
    }
    return read.point;
  }
  void Record(std::string_view call, std::initializer_list<JournalValue> values) {
    runtime_.journal_.Record({"user32"}, call, values);
  }
  Runtime& runtime_;
  std::uint64_t tick_ = 0;
  int ticks_open_ = 0;
  Read caret_, cursor_;
};

// What a backend and the tools see of the runtime (platform/delivery.h),
// and the journal's clock. Kept out of runtime.h, so that the program's
// code cannot reach it.
class Runtime::BackendSide final : public Clock, public Delivery {
 public:
  explicit BackendSide(Runtime& runtime) : runtime_(runtime) {}

  void DeliverTick(Timer& timer) override;
  void DeliverPointerRelease(Form& form, std::optional<Point> pixel) override;
  void DeliverImageClick(Image& image) override;
  void DeliverKeyDown(Form& form, std::int16_t key_code, std::int16_t shift) override;
  void DeliverButtonClick(CommandButton& button) override;
  void DeliverDriveSelect(DriveList& list, const std::string& entry_text) override;
  void DeliverFolderOpen(DirList& list, const std::string& folder) override;
  void DeliverFileClick(FileList& list, int index) override;
  void DeliverClose(Form& form) override;
  void DeliverDeactivate(Form& form) override;
  void DeliverMonitorsChanged() override;
  // Matches by the form's address; null for a form that was not loaded maximized. The result
  // points into placements_, which grows when Load adds a maximized form, so it should not be kept
  // across a Load.
  const FullScreenPlacement* PlacementOf(const Form& form) const override {
    for (const auto& [placed, placement] : runtime_.placements_) {
      if (placed == &form) return &placement;
    }
    return nullptr;
  }
  Journal& journal() override { return runtime_.journal_; }
  DriveTable& drive_table() override { return runtime_.drive_table(); }
  bool ended() const override { return runtime_.ended_; }
  int exit_status() const override { return runtime_.exit_status_; }
  std::int64_t NowMs() const override { return runtime_.backend_->NowMs(); }
  std::vector<Form*> LoadedForms() const override { return runtime_.LoadedForms(); }
  Backend& backend() const override { return *runtime_.backend_; }

 private:
  Runtime& runtime_;
};

// What every form has from its load to its unload whatever the backend:
// its timers on the backend's schedule and its caption held among the
// session's titles. Kept here, so that no view keeps either.
class Runtime::Lifecycle final : public FormLifecycle {
 public:
  explicit Lifecycle(Backend& backend) : backend_(backend) {}

  // Before the form's view is made: another copy finds the title as soon
  // as the window can be.
  void HoldTitle(const Form& form) {
    if (WindowTitles* titles = backend_.Titles()) {
      titles_.push_back({&form, titles->Hold(form.design().caption)});
    }
  }
  // After the view is made: its timers start.
  void StartTimers(const Form& form) {
    for (const auto& control : form.controls()) {
      if (control->kind() != ControlKind::kTimer) continue;
      // The kind check above is what makes this cast valid.
      Timer& timer = static_cast<Timer&>(*control);
      timers_.emplace_back(&form, &timer);
      backend_.StartTimer(timer);
    }
  }
  void IntervalSet(Timer& timer) override { backend_.RestartTimer(timer); }
  void Unloaded(Form& form) override { Let(form); }
  // Also when the runtime goes with `form` still loaded, its view already
  // gone: by what was kept at its load, for its design may be gone too.
  void Let(const Form& form) {
    // The predicate stops each timer as it picks it for removal. Entries go once handled, so a
    // second Let for the same form finds nothing to do.
    std::erase_if(timers_, [&](const auto& entry) {
      if (entry.first != &form) return false;
      backend_.StopTimer(*entry.second);
      return true;
    });
    const auto held = std::find_if(titles_.begin(), titles_.end(),
                                   [&](const auto& entry) { return entry.first == &form; });
    if (held == titles_.end()) return;
    if (WindowTitles* titles = backend_.Titles()) titles->Release(held->second);
    titles_.erase(held);
  }

 private:
  Backend& backend_;
  // Both lists are keyed by form address and own neither forms nor timers, so Let must run while
  // the Timer objects still exist.
  std::vector<std::pair<const Form*, Timer*>> timers_;
  std::vector<std::pair<const Form*, WindowTitles::Handle>> titles_;
};

// Members are built in the order the class declares them: the backend first, since the rest draw
// on it, and side_ before journal_, which takes it as its clock. side_ and user32_ only store the
// reference to a Runtime still under construction.
Runtime::Runtime(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)),
      side_(std::make_unique<BackendSide>(*this)),
      lifecycle_(std::make_unique<Lifecycle>(*backend_)),
      journal_(*side_),
      random_(backend_->RandomSeed()),
      user32_(std::make_unique<JournaledUser32>(*this)) {
  // Set last, when everything a delivery touches has been built.
  backend_->delivery_ = side_.get();
}

Runtime::~Runtime() {
  // The views first, while their forms and the backend are whole; then
  // what the loaded forms still hold of the backend.
  views_.clear();
  // Must come before forms_ is cleared: Let hands the backend Timer objects that the forms'
  // controls own.
  for (Form* form : LoadedForms()) lifecycle_->Let(*form);
  forms_.clear();
}

// Skips unloaded forms, which are still in forms_, before asking for a handle; null when no loaded
// form has this window.
Form* Runtime::FormOfWindow(WindowHandle window) const {
  for (const auto& form : forms_) {
    if (form->loaded() && form->hWnd() == window) return form.get();
  }
  return nullptr;
}

// Keeps one decoded copy per kind, builtin in slot 0 and blank in slot 1, shared by every Picture
// made from it. The slot is chosen by kind alone: the first design's size and pixels serve all
// later ones of that kind, so designs must agree on them.
Picture Runtime::DecodeDesigned(const DesignedPicture& picture) {
  switch (picture.kind) {
    case DesignedPicture::Kind::kNone:
      return {};
    case DesignedPicture::Kind::kBuiltin:
    case DesignedPicture::Kind::kBlank: {
      const bool builtin = picture.kind == DesignedPicture::Kind::kBuiltin;
      auto& cached = builtin_cache_[builtin ? 0 : 1];
      if (!cached) {
        auto pixels = std::make_shared<PictureData>();
        pixels->width = picture.width;
        pixels->height = picture.height;
        pixels->argb.assign(picture.argb.begin(), picture.argb.end());
        cached = std::move(pixels);
      }
      return Picture(builtin ? Picture::Source::kBuiltin : Picture::Source::kBlank, {}, cached);
    }
  }
  return {};
}

// Only a loaded form counts as the same name; after an unload a new Form is made. When one is
// found, `events` is ignored, Form_Load does not run again and nothing is journaled.
Form& Runtime::Load(const FormDesign& design, FormEvents& events) {
  for (Form* form : LoadedForms()) {
    if (form->name() == design.name) return *form;
  }
  journal_.Record({design.name}, "Load");
  auto decode = [this](const DesignedPicture& picture) { return DecodeDesigned(picture); };
  // Passed as a function, so that the drives and the start folder are not read until it is called.
  auto drives = [this]() -> DriveTable& { return drive_table(); };
  forms_.push_back(std::make_unique<Form>(design, events, journal_, backend_->NewWindowHandle(),
                                          backend_->TwipsPerPixel(), decode, drives));
  // Stays valid while forms_ grows, for instance when Form_Load loads another form, because the
  // vector holds pointers and not the forms themselves.
  Form& form = *forms_.back();
  lifecycle_->HoldTitle(form);
  // Placed before the view is made, so that a backend asking PlacementOf while creating it gets an
  // answer.
  if (design.window_state == WindowState::kMaximized) {
    placements_.emplace_back(&form, PlaceFullScreen(backend_->ScreenMonitors()));
  }
  views_.push_back(backend_->CreateView(form));
  form.set_view(views_.back().get());
  form.set_lifecycle(lifecycle_.get());
  lifecycle_->StartTimers(form);
  // Set before Form_Load, whose code may already need its form. The handler is called directly,
  // not through Dispatch, so a RuntimeError from it leaves Load and reaches the program's calling
  // code first.
  events.me_ = &form;
  events.Form_Load();
  return form;
}

// A snapshot of pointers still owned by forms_: a form loaded or unloaded later does not change
// the list.
std::vector<Form*> Runtime::LoadedForms() const {
  std::vector<Form*> loaded;
  for (const auto& form : forms_) {
    if (form->loaded()) loaded.push_back(form.get());
  }
  return loaded;
}

// At 15 twips to the pixel, a screen 1920 pixels wide gives 28800.
double Runtime::ScreenWidth() const {
  return backend_->ScreenWidthPixels() * backend_->TwipsPerPixel();
}
double Runtime::ScreenHeight() const {
  return backend_->ScreenHeightPixels() * backend_->TwipsPerPixel();
}

// Journals success with the picture's size and failure with the error code, then rethrows the same
// error, so the caller can trap it or let Dispatch end the program.
Picture Runtime::LoadPicture(const std::string& path) {
  try {
    auto data = decoded_.Read(backend_->Pictures(), backend_->Files(), path);
    journal_.Record({"app"}, "LoadPicture",
                    {JournalValue::Text(path), JournalValue::Int(data->width),
                     JournalValue::Int(data->height)});
    return Picture(Picture::Source::kFile, path, std::move(data));
  } catch (const RuntimeError& error) {
    journal_.Record(
        {"app"}, "LoadPicture",
        {JournalValue::Text(path), JournalValue::Word("Error"), JournalValue::Int(error.code())});
    throw;
  }
}

// The default stands in only for an absent key; a stored empty text is returned as it is. The
// journal gets the value returned, whichever of the two it was.
std::string Runtime::GetSetting(std::string_view app, std::string_view section,
                                std::string_view key, std::string_view default_value) {
  std::string value =
      backend_->Settings().Read(app, section, key).value_or(std::string(default_value));
  journal_.Record({"settings"}, "GetSetting",
                  {JournalValue::Text(app), JournalValue::Text(section), JournalValue::Text(key),
                   JournalValue::Text(value)});
  return value;
}

void Runtime::SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                          std::string_view value) {
  // Journaled before the write, so a write that throws still leaves its line.
  journal_.Record({"settings"}, "SaveSetting",
                  {JournalValue::Text(app), JournalValue::Text(section), JournalValue::Text(key),
                   JournalValue::Text(value)});
  backend_->Settings().Write(app, section, key, value);
}

// The generator gives 32 bits; dropping the low 8 leaves 0 to 16777215, which a float holds
// exactly. A draw of 2^31 becomes 8388608 and so 0.5. Scaling all 32 bits instead could round up
// to 1.
float Runtime::Rnd() {
  // 24 random bits give every float in [0, 1) with a step of 2^-24, never 1.
  return static_cast<float>(random_() >> 8) * (1.0f / 16777216.0f);
}

std::string Runtime::Command() {
  std::string text = backend_->CommandLine();
  journal_.Record({"app"}, "Command", {JournalValue::Text(text)});
  return text;
}

// Handlers may run inside this call, nested in the one that made it. On return a form may be
// unloaded or the program ended.
void Runtime::DoEvents() {
  journal_.Record({"app"}, "DoEvents");
  backend_->ProcessPendingEvents();
}

void Runtime::End() {
  if (ended_) return;
  // Set before Quit, so that events delivered during it are dropped by Dispatch and a second End
  // does nothing. End itself returns, and the handler that called it runs on to its own end.
  ended_ = true;
  journal_.Record({"app"}, "End");
  backend_->Quit();
}

User32& Runtime::user32() { return *user32_; }

Delivery& Runtime::delivery() { return *side_; }

// Built on first use and then kept, so the current drive and folders that ChDrive and ChDir set
// are the ones the forms' lists work with.
DriveTable& Runtime::drive_table() {
  if (!drive_table_) {
    drive_table_ = std::make_unique<DriveTable>(backend_->Files(), backend_->AvailableDrives(),
                                                backend_->StartFolder());
  }
  return *drive_table_;
}

void Runtime::MsgBox(std::string_view text, std::string_view title) {
  journal_.Record({"msgbox"}, "MsgBox", {JournalValue::Text(text), JournalValue::Text(title)});
  backend_->ShowMessageBox(text, title);
}

void Runtime::ChDrive(std::string_view drive) {
  journal_.Record({"app"}, "ChDrive", {JournalValue::Text(drive)});
  drive_table().ChDrive(drive);
}

void Runtime::ChDir(const std::string& folder) {
  journal_.Record({"app"}, "ChDir", {JournalValue::Text(folder)});
  drive_table().ChDir(folder);
}

// Waits for main to return, because before that no form may have been loaded yet.
void Runtime::EndIfIdle() {
  const bool any_loaded =
      std::any_of(forms_.begin(), forms_.end(), [](const auto& form) { return form->loaded(); });
  if (!ended_ && main_returned_ && !any_loaded) End();
}

// Dispatches can nest, as when a handler calls DoEvents. An error in the inner one is dealt with
// there and the outer handler simply continues, with ended_ now set; if that handler then throws
// too, the second error is dropped without a message. Exceptions other than RuntimeError pass
// through.
template <typename Handler>
void Runtime::Dispatch(Handler&& handler) {
  if (ended_) return;
  try {
    handler();
  } catch (const RuntimeError& error) {
    if (ended_) return;
    journal_.Record({"app"}, "Error",
                    {JournalValue::Int(error.code()), JournalValue::Text(error.what())});
    exit_status_ = kRuntimeErrorExitStatus;
    if (error_output_ != nullptr) {
      std::fprintf(error_output_, "%s\n", RuntimeErrorLine(error).c_str());
      std::fflush(error_output_);
    }
    backend_->ShowRuntimeError(error);
    End();
    return;
  }
  EndIfIdle();
}

void Runtime::RunMain(const std::function<void()>& main) {
  journal_.Record({"app"}, "Main");
  Dispatch([&] {
    main();
    // Set inside the dispatched code, so that the idle check closing Dispatch sees it and ends a
    // program whose main left no form loaded.
    main_returned_ = true;
  });
  main_returned_ = true;
  EndIfIdle();
}

void Runtime::BackendSide::DeliverTick(Timer& timer) {
  // Opened outside Dispatch, so every position read during the handler shares this tick.
  const JournaledUser32::TickReads reads(*runtime_.user32_);
  runtime_.Dispatch([&] {
    // A tick can arrive after its form was unloaded; it is then dropped without a journal line.
    if (!timer.form().loaded()) return;
    runtime_.journal_.Record({timer.form().name(), timer.name(), timer.index()}, "Timer");
    timer.form().events().TimerTick(timer);
  });
}

// Clicks the image under `pixel` if there is one, else the form. Without a pixel no image is
// looked for, which is how DeliverImageClick hands on a click on a hidden image without being
// called again.
void Runtime::BackendSide::DeliverPointerRelease(Form& form, std::optional<Point> pixel) {
  if (!form.loaded()) return;
  Image* image =
      pixel ? FrameLayout(form, runtime_.backend_->TwipsPerPixel()).ImageAt(*pixel) : nullptr;
  if (image != nullptr) {
    DeliverImageClick(*image);
    return;
  }
  runtime_.Dispatch([&] {
    if (!form.loaded()) return;
    runtime_.journal_.Record({form.name()}, "Click");
    form.events().Form_Click();
  });
}

void Runtime::BackendSide::DeliverImageClick(Image& image) {
  if (!image.Visible()) {
    DeliverPointerRelease(image.form(), std::nullopt);  // it lands on the form behind
    return;
  }
  runtime_.Dispatch([&] {
    if (image.form().loaded()) image.form().Raise(image, "Click");
  });
}

void Runtime::BackendSide::DeliverButtonClick(CommandButton& button) {
  runtime_.Dispatch([&] { button.form().Raise(button, "Click"); });
}

void Runtime::BackendSide::DeliverDriveSelect(DriveList& list, const std::string& entry_text) {
  runtime_.Dispatch([&] { list.SetDrive(entry_text); });
}

// The check can stand outside Dispatch because FileSystem does not raise. An error raised within
// SetPath would end the program.
void Runtime::BackendSide::DeliverFolderOpen(DirList& list, const std::string& folder) {
  // A list offers only folders it could list; one gone since is not opened.
  if (!runtime_.backend_->Files().CanEnter(folder)) return;
  runtime_.Dispatch([&] { list.SetPath(folder); });
}

void Runtime::BackendSide::DeliverFileClick(FileList& list, int index) {
  runtime_.Dispatch([&] {
    // The index is checked against the entries as they are now. With three entries, 0 to 2 are
    // selected, while -1 and 3 are ignored.
    if (index >= 0 && static_cast<std::size_t>(index) < list.Entries().size()) list.Select(index);
  });
}

void Runtime::BackendSide::DeliverDeactivate(Form& form) {
  runtime_.Dispatch([&] {
    if (!form.loaded()) return;
    runtime_.journal_.Record({form.name()}, "Deactivate");
    form.events().Form_Deactivate();
  });
}

void Runtime::BackendSide::DeliverClose(Form& form) {
  runtime_.Dispatch([&] {
    if (!form.loaded()) return;
    runtime_.journal_.Record({form.name()}, "Close");
    // If this leaves no form loaded and main has returned, the idle check after the handler ends
    // the program.
    form.Unload();
  });
}

// Runs no handler of the program, so it does without Dispatch and checks ended_ itself. Placements
// of unloaded forms remain in the list and are skipped.
void Runtime::BackendSide::DeliverMonitorsChanged() {
  if (runtime_.ended_) return;
  const Monitors monitors = runtime_.backend_->ScreenMonitors();
  for (auto& [form, placement] : runtime_.placements_) {
    if (!form->loaded()) continue;
    FullScreenPlacement again = PlaceFullScreenAgain(placement, monitors);
    // An unchanged placement gives neither a journal line nor a call to the view, so repeated
    // notices are harmless.
    if (again == placement) continue;
    // Stored before the view is told, so that PlacementOf already returns the new place when
    // Placed runs.
    placement = std::move(again);
    const PixelRect& window = placement.window;
    runtime_.journal_.Record({form->name()}, "Placed",
                             {JournalValue::Int(window.x), JournalValue::Int(window.y),
                              JournalValue::Int(window.width), JournalValue::Int(window.height),
                              JournalValue::Int(static_cast<int>(placement.covers.size()))});
    if (FormView* view = form->view()) view->Placed();
  }
}

void Runtime::BackendSide::DeliverKeyDown(Form& form, std::int16_t key_code, std::int16_t shift) {
  runtime_.Dispatch([&] {
    // A form whose design lacks key_preview gets no key events, and the journal no line.
    if (!form.loaded() || !form.design().key_preview) return;
    runtime_.journal_.Record({form.name()}, "KeyDown",
                             {JournalValue::Int(key_code), JournalValue::Int(shift)});
    form.events().Form_KeyDown(key_code, shift);
  });
}

}  // namespace quelmora
