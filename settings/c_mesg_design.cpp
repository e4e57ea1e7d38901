/*
 * Describes the settings dialog as plain data: the form's own properties and nine controls, placed
 * in the same units as the form's width and height. The description is built on the first request
 * and handed out by reference to whoever loads the form. Names such as Drive1 and Command1 tie the
 * layout to CMesg, which compares and looks them up as strings, so a control renamed here must be
 * renamed there too. The form's name and caption repeat the text Module1::Main searches for to
 * find an open settings window.
 */
#include "settings/c_mesg.h"

namespace quelmora {
namespace {

constexpr Color kCyan{0, 255, 255};
// The full-width letters belong to the font's name; the same letters in half width make a
// different string.
constexpr std::string_view kGothic = "ＭＳ Ｐゴシック";

// Eleven lines, each ended by CR LF, indented with full-width and ordinary
// spaces so that they stand near the middle of the box.
constexpr std::string_view kAboutText =
    "　　　　　　　　　\r\n"
    "　 ヴェルマリン・セーバー集\r\n"
    "　　　　　　　　　\r\n"
    "　　　　 quelmora\r\n"
    "　　　　　　　　　\r\n"
    "　 制作：ヴェルマリン工房\r\n"
    "　　　　　　　　　\r\n"
    "　 velmarin.example/quelmora\r\n"
    "　　　　　　　　　\r\n"
    "　　　　　　　　　\r\n"
    "　　　　　　　　　\r\n";

FormDesign MakeDesign() {
  FormDesign form{.name = "c_mesg",
                  .caption = "c_mesg",
                  .back_color = kCyan,
                  .fore_color = {0, 0, 0},
                  .window_state = WindowState::kNormal,
                  .border = BorderStyle::kNone,
                  .key_preview = false,
                  .show_in_taskbar = false,
                  .width = 6630,
                  .height = 5055};
  // Tab order follows tab_index, not the order of this list: OK has 0 and comes first, Command2
  // has 5 and comes last. The text box stays within the oval's bounds, since its right edge at 600
  // + 3015 = 3615 is short of 240 + 3735 = 3975.
  form.controls = {
      {.kind = ControlKind::kCommandButton,
       .name = "Command2",
       .left = 3840,
       .top = 4560,
       .width = 1215,
       .height = 375,
       .tab_index = 5,
       .caption = "初期化",
       .back_color = kCyan,
       .font = {kGothic, 12, true, 128},
       .graphical = true},
      {.kind = ControlKind::kDriveList,
       .name = "Drive1",
       .left = 720,
       .top = 2640,
       .width = 2775,
       .height = 300,
       .tab_index = 4},
      {.kind = ControlKind::kDirList,
       .name = "Dir1",
       .left = 720,
       .top = 3000,
       .width = 2775,
       .height = 1770,
       .tab_index = 3},
      {.kind = ControlKind::kFileList,
       .name = "File1",
       .left = 4080,
       .top = 2640,
       .width = 2415,
       .height = 1710,
       .tab_index = 2,
       .pattern = "*.ico"},
      {.kind = ControlKind::kCommandButton,
       .name = "Command1",
       .left = 5280,
       .top = 4560,
       .width = 1095,
       .height = 375,
       .tab_index = 0,
       .caption = "OK",
       .back_color = kCyan,
       .font = {kGothic, 14.25, true, 128},
       .graphical = true},
      {.kind = ControlKind::kTextBox,
       .name = "Text1",
       .left = 600,
       .top = 600,
       .width = 3015,
       .height = 1695,
       .border = BorderStyle::kNone,
       .tab_index = 1,
       .text = kAboutText,
       .back_color = kCyan,
       .fore_color = {0, 0, 0},
       .font = {kGothic, 9.75, true, 128},
       .multi_line = true,
       .locked = true},
      {.kind = ControlKind::kShape,
       .name = "Shape1",
       .left = 240,
       .top = 360,
       .width = 3735,
       .height = 2175,
       .shape = ShapeKind::kOval,
       .border_color = {255, 255, 0},
       .border_width_px = 1,
       .opaque = true,
       .fill_color = {255, 255, 128}},
      {.kind = ControlKind::kImage,
       .name = "Image1",
       .left = 4080,
       .top = 600,
       .width = 2295,
       .height = 1695,
       .stretch = true,
       .border = BorderStyle::kFixedSingle},
      {.kind = ControlKind::kShape,
       .name = "Shape2",
       .left = 0,
       .top = 0,
       .width = 6615,
       .height = 5055,
       .shape = ShapeKind::kRectangle,
       .border_color = {128, 128, 128},
       .border_width_px = 3,
       .opaque = false},
  };
  return form;
}

}  // namespace

const FormDesign& CMesgDesign() {
  // Initialised on the first call only; later calls return the same object, so the reference holds
  // until the program exits.
  static const FormDesign design = MakeDesign();
  return design;
}

}  // namespace quelmora
