#include "programs/windows/command_line.h"

#include <gtest/gtest.h>

namespace quelmora::win32 {
namespace {

TEST(ArgumentsOf, SkipsTheProgramNameByTheSystemsRule) {
  const struct {
    std::wstring_view line;
    std::wstring_view arguments;
  } cases[] = {
      {L"quelmora.scr /s", L"/s"},
      {L"\"C:\\Program Files\\q\\quelmora.scr\" /c:1234", L"/c:1234"},
      {L"\"C:\\a b\\quelmora.scr\"/p 77", L"/p 77"},  // a quote ends the name by itself
      {L"C:\\WINDOWS\\quelmora.scr \t /p 1234", L"/p 1234"},
      {L"\"C:\\a b\\q\"rest.scr /s", L"rest.scr /s"},
      {L"quelmora.scr", L""},
      {L"\"unclosed name /s", L""},
      {L"q.scr /c ＠写真 ", L"/c ＠写真 "},  // the rest as the user gave it
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArgumentsOf(c.line), c.arguments) << std::wstring(c.line).size();
  }
}

}  // namespace
}  // namespace quelmora::win32
