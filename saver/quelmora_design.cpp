/*
 * Describes the saver's form as data: a borderless, maximized black window with ten image slots, a
 * timer and two further controls. QuelmoraDesign builds it on the first call and returns the same
 * object from then on. Form_Load finds the slots by the name Image1 with indices 0 to 9, and the
 * timer by the name Timer1, so these must stay in step with it.
 */
#include "saver/builtin_pictures.h"
#include "saver/quelmora.h"

namespace quelmora {
namespace {

// Slots share one name and start hidden until a stage shows them. Only slot 0 is designed to
// stretch; it is the one disp_pictuer resizes.
ControlDesign Slot(int index, double left, double top, double width, double height,
                   bool stretch = false, DesignedPicture picture = {}) {
  return {.kind = ControlKind::kImage,
          .name = "Image1",
          .index = index,
          .left = left,
          .top = top,
          .width = width,
          .height = height,
          .visible = false,
          .stretch = stretch,
          .picture = picture};
}

FormDesign MakeDesign() {
  const DesignedPicture builtin{DesignedPicture::Kind::kBuiltin, kBuiltinPictureSide,
                                kBuiltinPictureSide, WordmarkIconFilePixels()};
  const DesignedPicture blank{DesignedPicture::Kind::kBlank, kBuiltinPictureSide,
                              kBuiltinPictureSide, CursorIconFilePixels()};
  FormDesign form{.name = "quelmora",
                  .caption = "quelmora",
                  .back_color = {0, 0, 0},
                  .fore_color = {0, 0, 0},
                  .window_state = WindowState::kMaximized,
                  .border = BorderStyle::kNone,
                  .key_preview = true,
                  .show_in_taskbar = false,
                  .width = 8115,
                  .height = 5985,
                  .icon = builtin,
                  .controls = {}};
  // Slot 5 has to carry the built-in picture here: use_builtin_picture copies it from there to the
  // other nine, also when the chosen file fails to load.
  form.controls = {
      {.kind = ControlKind::kPictureBox,
       .name = "Picfocus",
       .left = 3240,
       .top = 5040,
       .width = 975,
       .height = 495,
       .tab_index = 0},
      {.kind = ControlKind::kTimer, .name = "Timer1", .interval_ms = 100},
      Slot(9, 4080, 2760, 510, 510),
      Slot(8, 3000, 3840, 480, 480),
      Slot(7, 2040, 2760, 480, 480),
      Slot(6, 3120, 1560, 480, 480),
      Slot(5, 240, 360, 480, 480, false, builtin),
      Slot(4, 4200, 3960, 480, 480),
      Slot(3, 2040, 3840, 480, 480),
      Slot(2, 2040, 1560, 480, 480),
      Slot(1, 4200, 1560, 480, 480),
      Slot(0, 3120, 2760, 480, 480, true),
      {.kind = ControlKind::kImage,
       .name = "Imgcur",
       .left = 1080,
       .top = 4920,
       .width = 510,
       .height = 510,
       .visible = false,
       .border = BorderStyle::kFixedSingle,
       .picture = blank},
  };
  return form;
}

}  // namespace

const FormDesign& QuelmoraDesign() {
  static const FormDesign design = MakeDesign();
  return design;
}

}  // namespace quelmora
