/*
 * Decides how a run begins: it ends at once if a window of this program is found, otherwise it
 * turns the command line into a mode, reads the picture setting and launches the saver or the
 * dialog. The setting is in the shared state before either form loads, and the saver records the
 * caret and pointer positions before its final showing.
 */
#include "startup/module1.h"

#include "startup/start_mode.h"

namespace quelmora {

void Module1::Main() {
  // Both windows are looked for, always in this order.
  const WindowHandle saver_window = runtime_.user32().FindWindowA("quelmora");
  const WindowHandle settings_window = runtime_.user32().FindWindowA("c_mesg");
  if (saver_window != 0 || settings_window != 0) {
    runtime_.End();
    return;
  }
  const StartMode mode = StartModeOf(runtime_.Command());
  // The default "1" is the same text Command2 stores to reset the choice.
  s_.image_path = runtime_.GetSetting("Velmarin", "quelmora", "saverimage", "1");

  switch (mode) {
    case StartMode::kSaver:
      s_.saver_mode = kTrue;
      start_saver();
      return;
    case StartMode::kSettings:
      runtime_.DoEvents();
      s_.saver_mode = kFalse;
      show_settings_();
      return;
    case StartMode::kNothing:  // "/p", "/P" and any other switch
      return;
  }
}

void Module1::start_saver() {
  Form& form = runtime_.Load(QuelmoraDesign(), saver_);
  PictureBox& picfocus = form.picture_box("Picfocus");
  set_bounds(picfocus, 30, 30, -50, 0);
  // Focus needs a visible form, so it is shown for that, then hidden during the rest of the setup.
  form.Show();
  picfocus.SetFocus();
  form.Hide();
  form.SetMousePointer(kCustomMousePointer);
  form.SetMouseIcon(form.image("Imgcur"));
  runtime_.user32().GetCaretPos(s_.caret_pt);
  s_.caret_x = s_.caret_pt.x;
  s_.caret_y = s_.caret_pt.y;
  runtime_.user32().GetCursorPos(s_.cursor_pt);
  s_.mouse_x = s_.cursor_pt.x;
  s_.mouse_y = s_.cursor_pt.y;
  form.Show();
  runtime_.user32().SetWindowPos(form.hWnd(), kInsertTopmost, 0, 0, 0, 0,
                                 kPosNoSize | kPosNoMove | kPosNoActivate | kPosShowWindow);
}

void Module1::set_bounds(Control& control, const std::int16_t& width, const std::int16_t& height,
                         const std::int16_t& left, const std::int16_t& top) {
  control.PutProperty("Width", width);
  control.PutProperty("Height", height);
  control.PutProperty("Left", left);
  control.PutProperty("Top", top);
}

}  // namespace quelmora
