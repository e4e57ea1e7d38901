#include "startup/program.h"

namespace quelmora {

Program::Program(Runtime& runtime)
    : runtime_(runtime),
      saver_(runtime, state_),
      module1_(runtime, state_, saver_, [this] { ShowSettings(); }) {}

void Program::Start() {
  runtime_.RunMain([this] { module1_.Main(); });
}

void Program::ShowSettings() {
  // The settings dialog is not part of this build yet: showing it fails the
  // way a form the runtime cannot create does.
  throw RuntimeError(RuntimeError::kFormUnavailable, "Cannot show the settings dialog c_mesg");
}

}  // namespace quelmora
