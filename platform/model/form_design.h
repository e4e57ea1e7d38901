#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quelmora {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

enum class ControlKind {
  kPictureBox,
  kTimer,
  kImage,
  kCommandButton,
  kTextBox,
  kShape,
  kDriveList,
  kDirList,
  kFileList,
};
enum class ShapeKind { kRectangle, kOval };

struct Font {
  std::string_view face;
  double points = 9;
  bool bold = false;
  int charset = 0;  // 128: Shift-JIS
};
enum class WindowState { kNormal, kMaximized };
enum class BorderStyle { kNone, kFixedSingle };

// A picture a control holds at design time, decoded when the program was
// built: straight ARGB pixels, row by row.
struct DesignedPicture {
  enum class Kind { kNone, kBuiltin, kBlank };
  Kind kind = Kind::kNone;
  int width = 0;
  int height = 0;
  std::span<const std::uint32_t> argb;
};

// One control as designed. Positions and sizes are twips.
struct ControlDesign {
  ControlKind kind;
  std::string_view name;
  int index = -1;  // position in a control array, -1 when not in one
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool visible = true;
  bool stretch = false;  // images: scale the picture to the control
  BorderStyle border = BorderStyle::kNone;
  int tab_index = -1;   // controls that take the focus
  int interval_ms = 0;  // timers: 0 means not ticking
  DesignedPicture picture;
  // Buttons, text boxes, shapes and file lists.
  std::string_view caption;  // buttons
  std::string_view text;     // text boxes
  Color back_color{255, 255, 255};
  Color fore_color{0, 0, 0};
  Font font;
  bool graphical = false;  // buttons: the face shows back_color
  bool multi_line = false;
  bool locked = false;  // text boxes: read-only
  ShapeKind shape = ShapeKind::kRectangle;
  Color border_color{0, 0, 0};
  int border_width_px = 1;
  bool opaque = false;  // shapes: filled with fill_color
  Color fill_color{255, 255, 255};
  std::string_view pattern = "*.*";  // file lists
};

// A form as designed; controls listed in creation order.
struct FormDesign {
  std::string_view name;
  std::string_view caption;
  Color back_color;
  Color fore_color;
  WindowState window_state = WindowState::kNormal;
  BorderStyle border = BorderStyle::kFixedSingle;
  bool key_preview = false;
  bool show_in_taskbar = true;
  double left = 0;
  double top = 0;
  double width = 0;  // outer size, twips
  double height = 0;
  DesignedPicture icon;
  std::vector<ControlDesign> controls;
};

}  // namespace quelmora
