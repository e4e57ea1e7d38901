#pragma once

#include <QString>
#include <string_view>

namespace quelmora::qt {

// The program's UTF-8 texts as Qt strings.
inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quelmora::qt
