#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/model/timer_schedule.h"
#include "platform/sim/sim_desktop.h"

namespace quelmora {

class Timer;

// One program on the simulated desktop. Time, input and randomness come from
// the desktop and the seed; pictures, settings and files come from the
// services the caller hands it (the machine's own, or test doubles), so the
// simulation depends on no other backend.
//
// Implements: the whole Backend contract on the virtual clock; a caret and a
// pointer moved only by injected input; windows of several programs on one
// desktop, with window tokens unique across them; modal message boxes
// dismissed by injected input.
// Does not: draw anything, or read any real clock.
class SimBackend final : public Backend {
 public:
  struct Options {
    std::string command_line;
    std::uint32_t seed = 20260101;
    std::shared_ptr<PictureReader> pictures;   // required
    std::shared_ptr<FileSystem> files;         // required
    std::shared_ptr<SettingsStore> settings;   // none: a store in memory, empty at start
    std::optional<std::vector<Drive>> drives;  // none: the file system's own
    std::string start_folder;                  // empty: the file system's current folder
  };

  SimBackend(SimDesktop& desktop, Options options);
  ~SimBackend() override;

  SimDesktop& desktop() const { return desktop_; }

  // Earliest time a timer of this program is due, if any is running.
  std::optional<std::int64_t> NextDue() const;
  // Delivers the ticks due at the current time, by the timer rule.
  void FireDue();

  std::int64_t NowMs() const override { return desktop_.NowMs(); }
  double TwipsPerPixel() const override { return desktop_.screen().twips_per_pixel; }
  int ScreenWidthPixels() const override { return desktop_.screen().width_px; }
  int ScreenHeightPixels() const override { return desktop_.screen().height_px; }
  Monitors ScreenMonitors() override { return desktop_.monitors(); }
  PictureReader& Pictures() override { return *options_.pictures; }
  SettingsStore& Settings() override { return *options_.settings; }
  FileSystem& Files() override { return *options_.files; }
  std::vector<Drive> AvailableDrives() override;
  std::string StartFolder() override;
  std::uint32_t RandomSeed() override { return options_.seed; }
  std::string CommandLine() override { return options_.command_line; }
  void ProcessPendingEvents() override {}
  WindowHandle NewWindowHandle() override { return desktop_.NewWindowHandle(); }
  std::unique_ptr<FormView> CreateView(Form& form) override;
  void StartTimer(Timer& timer) override { timers_.Add(timer, NowNs()); }
  void RestartTimer(Timer& timer) override { timers_.Restart(timer, NowNs()); }
  void StopTimer(Timer& timer) override { timers_.Remove(timer); }
  WindowHandle FindTopLevelWindow(std::string_view title) override {
    return desktop_.FindWindow(title);
  }
  Point CaretPosition() override {
    ++caret_reads_;
    return desktop_.caret();
  }
  Point CursorPosition() override {
    ++cursor_reads_;
    return desktop_.cursor();
  }
  // How many times the runtime has asked for each.
  int caret_reads() const { return caret_reads_; }
  int cursor_reads() const { return cursor_reads_; }
  void ShowRuntimeError(const RuntimeError&) override {}
  void ShowMessageBox(std::string_view, std::string_view) override { desktop_.RunMessageBox(); }
  void Quit() override { quit_ = true; }

 private:
  class View;
  std::int64_t NowNs() const { return desktop_.NowMs() * 1'000'000; }

  SimDesktop& desktop_;
  Options options_;
  TimerSchedule timers_;
  bool quit_ = false;
  int caret_reads_ = 0;
  int cursor_reads_ = 0;
};

}  // namespace quelmora
