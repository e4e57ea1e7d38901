// quelmora-wayland-input: the end-to-end tests' pointer and keyboard on a
// wlroots compositor. Joins the seat at its start, then reads one command a
// line on stdin and answers "ok" once the compositor has handled it:
//   move DX DY          move by (DX, DY) surface units (fractions too)
//   to X Y WIDTH HEIGHT put the pointer at (X, Y) of a WIDTH x HEIGHT desktop
//   click [BUTTON]      press and release BUTTON: left (the default), right
//                       or middle
//   scroll              turn the wheel one notch down
//   key NAME            press and release the key of keysym NAME ("a", "Escape")
// It answers "ready" once its devices are in the seat, and ends at the end
// of its input.
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/wayland/tests/virtual_input.h"

int main() {
  using quelmora::wayland::testing::VirtualInput;
  std::string error;
  const std::unique_ptr<VirtualInput> input = VirtualInput::Connect("", error);
  if (!input) {
    std::fprintf(stderr, "quelmora-wayland-input: %s\n", error.c_str());
    return 1;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    bool done = true;
    if (command == "move") {
      double dx = 0, dy = 0;
      words >> dx >> dy;
      input->Move(dx, dy);
    } else if (command == "to") {
      std::uint32_t x = 0, y = 0, width = 0, height = 0;
      words >> x >> y >> width >> height;
      input->MoveTo(x, y, width, height);
    } else if (command == "click") {
      std::string button = "left";
      words >> button;
      done = button == "left" || button == "right" || button == "middle";
      if (done) {
        input->Click(button == "left" ? BTN_LEFT : button == "right" ? BTN_RIGHT : BTN_MIDDLE);
      }
    } else if (command == "scroll") {
      input->Scroll();
    } else if (command == "key") {
      std::string name;
      words >> name;
      const xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
      done = keysym != XKB_KEY_NoSymbol && input->Key(keysym);
    } else {
      done = false;
    }
    if (!input->Sync()) return 1;
    std::cout << (done ? "ok" : "error") << std::endl;
  }
  return 0;
}
