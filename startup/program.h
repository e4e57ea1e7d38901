#pragma once

#include "platform/runtime.h"
#include "saver/quelmora.h"
#include "saver/saver_state.h"
#include "settings/c_mesg.h"
#include "startup/module1.h"

namespace quelmora {

// One running copy of the program: its state, its forms' code and its
// start-up module, on the runtime it was given.
class Program {
 public:
  explicit Program(Runtime& runtime);

  // Runs Main on the runtime.
  void Start();

  ProgramState& state() { return state_; }
  Quelmora& saver() { return saver_; }
  CMesg& settings() { return settings_; }

 private:
  void ShowSettings();

  Runtime& runtime_;
  ProgramState state_;
  Quelmora saver_;
  CMesg settings_;
  Module1 module1_;
};

}  // namespace quelmora
