/*
 * Passes explicit lengths to fprintf, since the text behind a string_view need not end in a NUL.
 */
#include "platform/posix/message_line.h"

#include <cstdio>

namespace quelmora::posix {

void WriteMessageLine(std::string_view text, std::string_view title) {
  std::fprintf(stderr, "quelmora: %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace quelmora::posix
