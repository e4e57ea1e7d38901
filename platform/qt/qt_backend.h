#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/model/screen_layout.h"
#include "platform/pixbuf/picture_reader.h"
#include "platform/posix/ini_file_store.h"
#include "platform/posix/posix_file_system.h"
#include "platform/services/window_titles.h"

class QWidget;

namespace quelmora::qt {

class QtFormView;

// The forms runtime on Qt 6 Widgets, for the settings dialog: real windows,
// precise timers, the per-user INI settings store, and window titles shared
// with the other copies on the X screen and its Wayland session (OpenSessionTitles).
//
// Implements: the whole Backend contract on X11 (and on Qt's offscreen
// platform for tests): windows and child widgets for what the core lays out;
// pictures through gdk-pixbuf; files through POSIX.
// Does not: cover, grab or host a full-screen form (the saver screen is the
// X11 backend's); report a caret (the program owns none, so it reads 0, 0);
// see windows of programs other than quelmora copies (FindTopLevelWindow
// knows only the titles other copies hold).
class QtBackend final : public Backend {
 public:
  struct Options {
    std::string command_line;
    std::string settings_folder;  // where <application>.conf files live
    // Where the titles of windows are shared; null: no other copy is seen
    // and none sees this one's.
    std::unique_ptr<WindowTitles> titles;
  };

  // Makes Qt work in device pixels, as the program's twips need: Qt's own
  // scaling for high-density screens off, whatever the environment asks.
  // Call before the QApplication is made.
  static void PrepareApplication();

  // Needs a QApplication.
  explicit QtBackend(Options options);
  ~QtBackend() override;

  // The window of `form`'s view, for tests that read back what it drew.
  static QWidget& WindowOf(const Form& form);
  // The widget of a windowed control of `form`, for tests that read back
  // what it shows; null for a control drawn on the form.
  static QWidget* WidgetOf(const Form& form, const Control& control);

  std::int64_t NowMs() const override { return clock_.elapsed(); }
  double TwipsPerPixel() const override;
  int ScreenWidthPixels() const override;
  int ScreenHeightPixels() const override;
  // Each screen Qt knows, in device pixels.
  Monitors ScreenMonitors() override;
  PictureReader& Pictures() override { return pictures_; }
  SettingsStore& Settings() override { return settings_; }
  FileSystem& Files() override { return files_; }
  std::uint32_t RandomSeed() override;
  std::string CommandLine() override { return options_.command_line; }
  void ProcessPendingEvents() override;
  std::unique_ptr<FormView> CreateView(Form& form) override;
  WindowHandle FindTopLevelWindow(std::string_view title) override;
  // Each timer a precise QTimer, which keeps the timer rule itself.
  void StartTimer(Timer& timer) override;
  void RestartTimer(Timer& timer) override;
  void StopTimer(Timer& timer) override;
  WindowTitles* Titles() override { return options_.titles.get(); }
  Point CaretPosition() override { return {0, 0}; }  // the program owns no caret
  Point CursorPosition() override;
  void ShowRuntimeError(const RuntimeError& error) override;
  void Quit() override;
  void ShowMessageBox(std::string_view text, std::string_view title) override;

 private:
  Options options_;
  pixbuf::PixbufPictureReader pictures_;
  posix::IniFileStore settings_;
  posix::PosixFileSystem files_;
  QElapsedTimer clock_;
  // Kept stopped until the backend goes: a tick's handler may unload the
  // form whose timer is delivering it.
  std::map<const Timer*, std::unique_ptr<QTimer>> timers_;
};

}  // namespace quelmora::qt
