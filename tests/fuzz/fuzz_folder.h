#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace quelmora::fuzz {

// A folder of the fuzz target's own for the files it writes: made once,
// inside $QUELMORA_FUZZ_DIR (the test command's scratch folder, removed
// with everything in it) or else $TMPDIR or /tmp.
inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("QUELMORA_FUZZ_DIR");
    if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
    std::string name = std::string(base) + "/quelmora-fuzz-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    return name;
  }();
  return folder;
}

}  // namespace quelmora::fuzz
