#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sim/sim_desktop.h"

namespace quelmora {

// One program on the simulated desktop. Time, input and randomness come from
// the desktop and the seed; pictures are decoded for real; the settings store
// is an INI file the caller names, or a store that starts empty.
class SimRuntime final : public Runtime {
 public:
  using PictureReader = std::function<std::shared_ptr<const PictureData>(const std::string&)>;

  struct Options {
    std::string command_line;
    std::uint32_t seed = 20260101;
    std::optional<std::string> settings_file;  // none: a store in memory, empty at start
    PictureReader read_picture;                // none: the real decoder
    std::optional<std::vector<Drive>> drives;  // none: the machine's own
    std::string start_folder;                  // empty: the real current folder
  };

  SimRuntime(SimDesktop& desktop, Options options);
  ~SimRuntime() override;

  SimDesktop& desktop() const { return desktop_; }
  std::int64_t NowMs() const override { return desktop_.NowMs(); }

  // Earliest time a timer of this program is due, if any is running.
  std::optional<std::int64_t> NextDue() const;
  // Fires the timer due at the current time that was scheduled first.
  void FireDue();

 private:
  class View;
  struct Scheduled {
    Timer* timer;
    std::int64_t due_ms;
    std::uint64_t order;
  };
  void Schedule(Timer& timer);
  void Unschedule(const Form& form);

  double TwipsPerPixel() const override { return desktop_.screen().twips_per_pixel; }
  int ScreenWidthPixels() const override { return desktop_.screen().width_px; }
  int ScreenHeightPixels() const override { return desktop_.screen().height_px; }
  std::shared_ptr<const PictureData> DecodeFile(const std::string& path) override;
  std::shared_ptr<const PictureData> DecodeIcon(std::span<const std::uint8_t> bytes) override;
  std::optional<std::string> ReadSetting(std::string_view app, std::string_view section,
                                         std::string_view key) override;
  void WriteSetting(std::string_view app, std::string_view section, std::string_view key,
                    std::string_view value) override;
  float NextRandom() override;
  std::string CommandLine() override { return options_.command_line; }
  void ProcessPendingEvents() override {}
  HWND NewWindowHandle() override { return desktop_.NewWindowHandle(); }
  std::unique_ptr<FormView> CreateView(Form& form) override;
  HWND FindTopLevelWindow(std::string_view title) override { return desktop_.FindWindow(title); }
  POINT CaretPosition() override { return desktop_.caret(); }
  POINT CursorPosition() override { return desktop_.cursor(); }
  void ShowRuntimeError(const RuntimeError&) override {}
  void Quit() override { scheduled_.clear(); }
  char Separator() const override { return '/'; }
  std::vector<Drive> AvailableDrives() override;
  std::string StartFolder() override;
  void ShowMessageBox(std::string_view, std::string_view) override { desktop_.RunMessageBox(); }

  SimDesktop& desktop_;
  Options options_;
  std::mt19937 random_;
  std::vector<Scheduled> scheduled_;
  std::uint64_t next_order_ = 0;
  std::vector<std::pair<std::string, std::string>> memory_settings_;
};

}  // namespace quelmora
