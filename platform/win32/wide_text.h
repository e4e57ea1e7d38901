#pragma once

#include <string>
#include <string_view>

// The program's texts are UTF-8; Windows speaks UTF-16. Conversions go
// through the wide API only, never the narrow code page.
namespace quelmora::win32 {

// Invalid UTF-8 becomes U+FFFD.
std::wstring Wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view utf16);

}  // namespace quelmora::win32
