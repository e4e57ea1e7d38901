#include "platform/model/integer_rule.h"
#include "saver/quelmora.h"

namespace quelmora {
namespace {
// The slots that show the chosen picture; slot 5 keeps the built-in one.
constexpr int kPictureSlots[] = {0, 1, 2, 3, 4, 6, 7, 8, 9};
}  // namespace

void Quelmora::use_builtin_picture() {
  for (const int i : kPictureSlots) slot(i).SetPicture(slot(5).GetPicture());
}

void Quelmora::take_centre_size() {
  s_.pic_w = ToInteger<std::int32_t>(slot(0).Width());
  s_.pic_h = ToInteger<std::int32_t>(slot(0).Height());
}

void Quelmora::Form_Load() {
  for (int i = 0; i < 10; ++i) slots_[static_cast<std::size_t>(i)] = &Me().image("Image1", i);
  timer1_ = &Me().timer("Timer1");

  s_.stage = 0;
  s_.rounds = 0;
  s_.gx1 = 0;
  s_.gx2 = 0;
  s_.gy1 = 0;
  s_.gy2 = 0;
  try {
    if (s_.image_path == "1") {
      use_builtin_picture();
    } else {
      // One load per slot: nine loads of the same file.
      for (const int i : kPictureSlots) slot(i).SetPicture(runtime_.LoadPicture(s_.image_path));
    }
    take_centre_size();
  } catch (const RuntimeError&) {
    // A picture that cannot be loaded gives way to the built-in one, silently.
    use_builtin_picture();
    take_centre_size();
  }
}

}  // namespace quelmora
