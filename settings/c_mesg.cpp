#include "settings/c_mesg.h"

namespace quelmora {

void CMesg::Form_Load() {
  picked_ = 0;  // form-level variables start at zero with each load
  // Single precision throughout, halves kept: 4365 and 3232.5 on 15360 x 11520.
  const float screen_width = static_cast<float>(runtime_.ScreenWidth());
  const float screen_height = static_cast<float>(runtime_.ScreenHeight());
  Me().SetLeft((screen_width - static_cast<float>(Me().Width())) / 2);
  Me().SetTop((screen_height - static_cast<float>(Me().Height())) / 2);
}

void CMesg::ControlEvent(Control& control, std::string_view event) {
  const std::string_view name = control.name();
  if (event == "Click" && name == "Command1") return Command1_Click();
  if (event == "Click" && name == "Command2") return Command2_Click();
  if (event == "Change" && name == "Drive1") return Drive1_Change();
  if (event == "Change" && name == "Dir1") return Dir1_Change();
  if (event == "Click" && name == "File1") return File1_Click();
}

bool CMesg::save_setting(const std::string& value) {
  try {
    runtime_.SaveSetting("Velmarin", "quelmora", "saverimage", value);
    return true;
  } catch (const RuntimeError&) {
    // Nothing is reported as saved that was not; the dialog stays open.
    runtime_.MsgBox(kSaveFailedText, kSaveFailedTitle);
    return false;
  }
}

void CMesg::Command1_Click() {
  if (!s_.image_path.empty() && picked_ == 1) {
    if (!save_setting(s_.image_path)) return;
  }
  Me().Unload();
}

void CMesg::Command2_Click() {
  const std::string pending = s_.image_path;
  s_.image_path = std::string(1, '1');  // the integer 1 as text
  if (!save_setting(s_.image_path)) {
    s_.image_path = pending;  // OK can still save the pick
    return;
  }
  Me().Unload();
}

}  // namespace quelmora
