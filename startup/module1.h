#pragma once

#include <cstdint>
#include <functional>

#include "platform/model/form.h"
#include "platform/runtime.h"
#include "saver/quelmora.h"
#include "saver/saver_state.h"

namespace quelmora {

// The start-up module: the program's first code and the saver's launch.
class Module1 {
 public:
  // `show_settings` opens the settings dialog without modality.
  Module1(Runtime& runtime, ProgramState& state, Quelmora& saver,
          std::function<void()> show_settings)
      : runtime_(runtime), s_(state), saver_(saver), show_settings_(std::move(show_settings)) {}

  // Refuses to run beside another copy, reads the picture setting and starts
  // the mode the command line's switch asks for; returns at once.
  void Main();
  // Loads, hides the pointer over, snapshots the input for and shows the saver form.
  void start_saver();
  // Sets Width, Height, Left and Top of `control`, in that order, by name.
  static void set_bounds(Control& control, const std::int16_t& width, const std::int16_t& height,
                         const std::int16_t& left, const std::int16_t& top);

 private:
  Runtime& runtime_;
  ProgramState& s_;
  Quelmora& saver_;
  std::function<void()> show_settings_;
};

}  // namespace quelmora
