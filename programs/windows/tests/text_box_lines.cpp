// text_box_lines TITLE: prints the lines of the first edit control in the
// top-level window TITLE as that control lays them out, one per line:
// "<top> <bottom> <client height> <text>", pixels in the control's client
// area, text in UTF-8. For tests that check what a text box shows.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

BOOL CALLBACK FindEdit(HWND child, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (lstrcmpiW(name, L"Edit") != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

int TopOfChar(HWND edit, LRESULT index) {
  const LRESULT at = SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
  return static_cast<short>(HIWORD(at));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: text_box_lines TITLE\n", stderr);
    return 2;
  }
  const HWND window = FindWindowW(nullptr, argv[1]);
  HWND edit = nullptr;
  if (window != nullptr) EnumChildWindows(window, &FindEdit, reinterpret_cast<LPARAM>(&edit));
  if (edit == nullptr) {
    std::fputs("no edit control in that window\n", stderr);
    return 1;
  }
  RECT client{};
  GetClientRect(edit, &client);
  const auto count = static_cast<std::size_t>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  std::vector<int> tops;
  for (std::size_t line = 0; line < count; ++line) {
    tops.push_back(TopOfChar(edit, SendMessageW(edit, EM_LINEINDEX, line, 0)));
  }
  // Lines out of view have no position; they follow at the first lines' pitch.
  const int pitch = count > 1 ? tops[1] - tops[0] : 0;
  for (std::size_t line = 1; line < count; ++line) {
    if (tops[line] <= tops[line - 1]) tops[line] = tops[line - 1] + pitch;
  }
  for (std::size_t line = 0; line < count; ++line) {
    const int bottom = line + 1 < count ? tops[line + 1] : tops[line] + pitch;
    std::vector<wchar_t> buffer(4096, L'\0');
    buffer[0] = static_cast<wchar_t>(buffer.size() - 1);  // EM_GETLINE reads its room here
    const auto length = static_cast<int>(
        SendMessageW(edit, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer.data())));
    const std::string text = Utf8(std::wstring(buffer.data(), static_cast<std::size_t>(length)));
    std::printf("%d %d %ld %s\n", tops[line], bottom, client.bottom, text.c_str());
  }
  return 0;
}
