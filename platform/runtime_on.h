#pragma once

#include <memory>
#include <utility>

#include "platform/runtime.h"

namespace quelmora {

// A runtime on a new backend of type `B`, with the backend at hand for the
// code that made it (a program's entry point, a tool, a test). The runtime
// owns the backend; `backend` names it for as long as `runtime` lives.
template <typename B>
class RuntimeOn {
 public:
  template <typename... Args>
  explicit RuntimeOn(Args&&... args)
      : RuntimeOn(std::make_unique<B>(std::forward<Args>(args)...), Made{}) {}

  B& backend;
  Runtime runtime;

 private:
  struct Made {};
  RuntimeOn(std::unique_ptr<B> made, Made) : backend(*made), runtime(std::move(made)) {}
};

}  // namespace quelmora
