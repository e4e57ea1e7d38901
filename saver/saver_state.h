#pragma once

#include <cstdint>
#include <string>

#include "platform/user32.h"

namespace quelmora {

inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

// The program-wide variables, one set per running program. Sizes, positions
// and the input snapshot are 32-bit: on screens of 2348 pixels and more the
// outer grid positions pass 32767 twips.
struct ProgramState {
  std::int16_t stage = 0;
  std::int32_t pic_w = 0;  // twips
  std::int32_t pic_h = 0;
  std::int32_t pos_x = 0;  // last computed Left, twips
  std::int32_t pos_y = 0;  // last computed Top, twips
  std::string image_path;  // "1": the built-in picture; else a picture file's path
  std::int16_t gx1 = 0;    // grid columns and rows, sixteenths of the screen
  std::int16_t gx2 = 0;
  std::int16_t gy1 = 0;
  std::int16_t gy2 = 0;
  std::int16_t rounds = 0;
  std::int16_t saver_mode = kFalse;
  std::int32_t mouse_x = 0;  // snapshot of the last exit check, pixels
  std::int32_t mouse_y = 0;
  std::int32_t caret_x = 0;
  std::int32_t caret_y = 0;
  Point caret_pt;
  Point cursor_pt;
};

}  // namespace quelmora
