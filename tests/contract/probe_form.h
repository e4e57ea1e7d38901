#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/model/form.h"

// A small form for runtime tests: two timers, a box that takes the focus, a
// natural-size and a stretched image, a folder list and a file list of icons.
// In pixels at 15 twips a pixel: 300 x 300; the images at (0, 0) 60 x 60 and
// (100, 0) 60 x 40; the box at (180, 180); the lists below y = 200; bare
// elsewhere, (200, 10) and (150, 150) among others.
namespace quelmora::testing {

inline FormDesign ProbeDesign() {
  return {.name = "probe",
          .caption = "probe",
          .back_color = {0, 0, 0},
          .border = BorderStyle::kNone,
          .key_preview = true,
          .width = 4500,
          .height = 4500,
          .controls = {
              {.kind = ControlKind::kTimer, .name = "Timer1", .interval_ms = 0},
              {.kind = ControlKind::kTimer, .name = "Timer2", .interval_ms = 0},
              {.kind = ControlKind::kPictureBox,
               .name = "Box",
               .left = 2700,
               .top = 2700,
               .width = 150,
               .height = 150,
               .tab_index = 0},
              {.kind = ControlKind::kImage,
               .name = "Pic",
               .index = 0,
               .width = 900,
               .height = 900,
               .stretch = false},
              {.kind = ControlKind::kImage,
               .name = "Pic",
               .index = 1,
               .left = 1500,
               .width = 900,
               .height = 600,
               .stretch = true},
              {.kind = ControlKind::kDirList,
               .name = "Dir1",
               .top = 3000,
               .width = 2000,
               .height = 1400},
              {.kind = ControlKind::kFileList,
               .name = "File1",
               .left = 2100,
               .top = 3000,
               .width = 2000,
               .height = 1400,
               .pattern = "*.ico"},
          }};
}

// The probe's handlers: what they saw, and what a test wants them to do.
class Probe : public FormEvents {
 public:
  std::function<void()> on_click = [] {};
  std::function<void(Timer&)> on_tick = [](Timer&) {};
  int clicks = 0;
  std::vector<int> keys;
  void Form_Click() override {
    ++clicks;
    on_click();
  }
  void Form_KeyDown(std::int16_t key_code, std::int16_t) override { keys.push_back(key_code); }
  void TimerTick(Timer& timer) override { on_tick(timer); }
};

}  // namespace quelmora::testing
