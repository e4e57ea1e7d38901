#pragma once

#include <QElapsedTimer>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/ini_settings_store.h"
#include "platform/qt/window_locks.h"
#include "platform/runtime.h"

namespace quelmora::qt {

// The forms runtime on Qt 6 Widgets: real windows on the primary screen (and
// black covers on the others), precise timers, the per-user INI settings
// store, and window titles shared across processes through lock files.
class QtRuntime final : public Runtime {
 public:
  struct Options {
    std::string command_line;
    std::string settings_folder;  // where <application>.conf files live
    std::string locks_folder;
  };

  // Needs a QApplication.
  explicit QtRuntime(Options options);
  ~QtRuntime() override;

  std::int64_t NowMs() const override { return clock_.elapsed(); }
  // The exit status for the process: 0, or 1 after a runtime error.
  int exit_code() const { return exit_code_; }
  const WindowLocks& window_locks() const { return locks_; }

  // $XDG_CONFIG_HOME, else ~/.config.
  static std::string DefaultSettingsFolder();

 private:
  friend class QtFormView;

  double TwipsPerPixel() const override;
  int ScreenWidthPixels() const override;
  int ScreenHeightPixels() const override;
  std::shared_ptr<const PictureData> DecodeFile(const std::string& path) override;
  std::shared_ptr<const PictureData> DecodeIcon(std::span<const std::uint8_t> bytes) override;
  std::optional<std::string> ReadSetting(std::string_view app, std::string_view section,
                                         std::string_view key) override;
  void WriteSetting(std::string_view app, std::string_view section, std::string_view key,
                    std::string_view value) override;
  float NextRandom() override;
  std::string CommandLine() override { return options_.command_line; }
  void ProcessPendingEvents() override;
  HWND NewWindowHandle() override { return next_hwnd_++; }
  std::unique_ptr<FormView> CreateView(Form& form) override;
  HWND FindTopLevelWindow(std::string_view title) override;
  POINT CaretPosition() override { return {0, 0}; }  // the program owns no caret
  POINT CursorPosition() override;
  void ShowRuntimeError(const RuntimeError& error) override;
  void Quit() override;
  char Separator() const override { return '/'; }
  std::vector<Drive> AvailableDrives() override;
  std::string StartFolder() override;
  void ShowMessageBox(std::string_view text, std::string_view title) override;

  IniSettingsStore StoreOf(std::string_view app) const;

  Options options_;
  WindowLocks locks_;
  QElapsedTimer clock_;
  HWND next_hwnd_ = 0x10010;
  int exit_code_ = 0;
};

}  // namespace quelmora::qt
