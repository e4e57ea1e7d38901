#pragma once

#include <cstdint>
#include <string_view>

#include "platform/model/form.h"
#include "platform/model/form_design.h"
#include "platform/runtime.h"
#include "saver/saver_state.h"

namespace quelmora {

// The designed properties of the settings dialog.
const FormDesign& CMesgDesign();

// Texts of ours for the failures the dialog reports.
inline constexpr std::string_view kPictureUnreadableText = "画像を読み込めませんでした。";
inline constexpr std::string_view kPictureUnreadableTitle = "画像エラー";
inline constexpr std::string_view kSaveFailedText = "設定を保存できませんでした。";
inline constexpr std::string_view kSaveFailedTitle = "保存エラー";

// The settings dialog's code: centring, the two buttons and the picture
// browser that ties the drive, folder and file lists to the preview.
class CMesg final : public FormEvents {
 public:
  CMesg(Runtime& runtime, ProgramState& state) : runtime_(runtime), s_(state) {}

  void Form_Load() override;
  void ControlEvent(Control& control, std::string_view event) override;

  void Command1_Click();
  void Command2_Click();
  void Drive1_Change();
  void Dir1_Change();
  void File1_Click();

  std::int16_t picked() const { return picked_; }

 private:
  // Writes the setting; on failure says so and returns false, the store as it was.
  bool save_setting(const std::string& value);

  Runtime& runtime_;
  ProgramState& s_;
  std::int16_t picked_ = 0;  // 1 once a picked file is shown in the preview
};

}  // namespace quelmora
