#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/model/screen_layout.h"
#include "platform/model/timer_schedule.h"
#include "platform/win32/registry_settings_store.h"
#include "platform/win32/wic_picture_reader.h"
#include "platform/win32/win32_file_system.h"

namespace quelmora::win32 {

class Win32FormView;

// The forms runtime on the Win32 API: real top-level windows with real
// child controls, timers ticked by its message loop, the registry for settings, the Windows
// Imaging Component for pictures and the wide file API for the lists.
//
// Implements: the whole Backend contract, in device pixels (the program is
// per-monitor DPI aware; twips per pixel follow the primary's dpi): windows
// and child controls for what the core lays out.
// Does not: report another thread's caret (GetCaretPos sees only this
// thread's, so the saver reads 0, 0).
class Win32Backend final : public Backend {
 public:
  struct Options {
    std::string command_line;
    // Under HKEY_CURRENT_USER; tests give a key of their own.
    std::string settings_root = RegistrySettingsStore::kClassicRoot;
    // Untrapped runtime errors go only to stderr and the journal, with no
    // box that a headless test could not dismiss.
    bool quiet_errors = false;
    // Called each time the loop is about to wait; false ends the loop with
    // status 1 (its caller has said why).
    std::function<bool()> before_wait;
  };

  explicit Win32Backend(Options options);
  ~Win32Backend() override;

  // Delivers messages until the program ends; returns 1 when before_wait
  // said no, else 0 (a runtime error's status is Runtime::exit_status).
  int Run();
  // Waits up to `timeout_ms` for a message, then delivers every waiting
  // one. False once the program has asked to quit.
  bool DeliverMessages(int timeout_ms);

  // The window of `form`'s view, for tests that read back what it drew.
  static void* NativeWindowOf(const Form& form);
  // The child window of a windowed control of `form`, for tests that read
  // back what it shows; null for a control drawn on the form.
  static void* NativeWindowOf(const Form& form, const Control& control);

  // ---- For the views ----
  HINSTANCE instance() const { return instance_; }
  // A window never shown that owns the forms kept off the taskbar: an owned
  // window has no taskbar button, and unlike a tool window it takes the
  // keyboard focus under a window manager too.
  HWND HiddenOwner();
  void AddView(Win32FormView& view) { views_.push_back(&view); }
  void RemoveView(Win32FormView& view);
  // Each view's changes since it last painted, drawn.
  void FlushDamage();

  std::int64_t NowMs() const override;
  std::int64_t NowNs() const;
  double TwipsPerPixel() const override { return twips_per_pixel_; }
  // The primary monitor's size, kept: asking the system costs server round
  // trips under Wine, and the saver asks several times a tick.
  int ScreenWidthPixels() const override { return screen_.cx; }
  int ScreenHeightPixels() const override { return screen_.cy; }
  // After WM_DISPLAYCHANGE, which every top-level window is sent: the
  // runtime hears of it once the messages of the round are handled, so
  // that no window is moved or destroyed inside its own message.
  void ScreenChanged() {
    screen_ = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    monitors_changed_ = true;
  }
  // Each monitor EnumDisplayMonitors reports, named by its handle.
  Monitors ScreenMonitors() override;
  PictureReader& Pictures() override { return pictures_; }
  SettingsStore& Settings() override { return settings_; }
  FileSystem& Files() override { return files_; }
  std::uint32_t RandomSeed() override;
  std::string CommandLine() override { return options_.command_line; }
  void ProcessPendingEvents() override { DeliverMessages(0); }
  std::unique_ptr<FormView> CreateView(Form& form) override;
  WindowHandle FindTopLevelWindow(std::string_view title) override;
  // Ticked by the message loop, not with SetTimer: a WM_TIMER costs two
  // more server round trips a tick under Wine.
  void StartTimer(Timer& timer) override { timers_.Add(timer, NowNs()); }
  void RestartTimer(Timer& timer) override { timers_.Restart(timer, NowNs()); }
  void StopTimer(Timer& timer) override { timers_.Remove(timer); }
  Point CaretPosition() override;
  Point CursorPosition() override;
  void ShowRuntimeError(const RuntimeError& error) override;
  void ShowMessageBox(std::string_view text, std::string_view title) override;
  void Quit() override;

 private:
  // Handles what the forms do before a message reaches its window: key
  // preview, Tab between controls, Return on buttons. True when consumed.
  bool PreTranslate(const MSG& message);
  Win32FormView* ViewOfWindow(HWND window) const;

  Options options_;
  HINSTANCE instance_;
  double twips_per_pixel_;
  SIZE screen_{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  WicPictureReader pictures_;
  RegistrySettingsStore settings_;
  Win32FileSystem files_;
  LARGE_INTEGER started_{};
  LARGE_INTEGER frequency_{};
  std::vector<Win32FormView*> views_;
  bool monitors_changed_ = false;
  TimerSchedule timers_;
  HWND hidden_owner_ = nullptr;
  bool quitting_ = false;
  Point cursor_;
};

}  // namespace quelmora::win32
