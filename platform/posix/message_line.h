#pragma once

#include <string_view>

namespace quelmora::posix {

// A message box's text as one line on stderr ("quelmora: TITLE: TEXT"), for
// the backends that show no boxes: the daemons that start a saver keep it.
void WriteMessageLine(std::string_view text, std::string_view title);

}  // namespace quelmora::posix
