#pragma once

#include <dlfcn.h>

// A system library loaded by its soname when it is first needed rather
// than linked, so that what does not need it does not map it.
namespace quelmora::posix {

// The library, or null. Local: nothing of it becomes visible to what is
// loaded later. Kept loaded for the rest of the run.
inline void* OpenSharedLibrary(const char* soname) {
  return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// Finds `name` in `library` or in the libraries it needs, into `function`;
// false when it is not there.
template <typename Function>
bool FindFunction(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace quelmora::posix
