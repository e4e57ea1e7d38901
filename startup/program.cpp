#include "startup/program.h"

namespace quelmora {

Program::Program(Runtime& runtime)
    : runtime_(runtime),
      saver_(runtime, state_),
      settings_(runtime, state_),
      module1_(runtime, state_, saver_, [this] { ShowSettings(); }) {}

void Program::Start() {
  runtime_.RunMain([this] { module1_.Main(); });
}

// Shows the dialog without modality and without an owner; it loads first.
void Program::ShowSettings() { runtime_.Load(CMesgDesign(), settings_).Show(); }

}  // namespace quelmora
