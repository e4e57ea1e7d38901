// The runtime contract suite on the Win32 runtime: real windows on the
// screen Wine (or Windows) gives, input posted to them as the system would
// deliver it, settings in a registry key of the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/delivery.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_backend.h"
#include "tests/contract/contract_backend.h"

namespace quelmora::contract {
namespace {

constexpr auto kLimit = std::chrono::seconds(20);

// The form's window among this process's own: tests in other processes
// show forms of the same title at the same time.
struct WindowSearch {
  std::wstring title;
  HWND found = nullptr;
};

// The system's calling convention (which differs on 32-bit Windows).
BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
  auto& wanted = *reinterpret_cast<WindowSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (process != GetCurrentProcessId() || wanted.title != title) return TRUE;
  wanted.found = window;
  return FALSE;
}

HWND WindowOf(const Form& form) {
  WindowSearch search{win32::Wide(form.design().caption)};
  EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

win32::Win32Backend& BackendOf(Runtime& runtime) {
  return static_cast<win32::Win32Backend&>(runtime.delivery().backend());
}

class Win32ContractBackend final : public ContractBackend {
 public:
  // The keys go with the test, as its folder does.
  ~Win32ContractBackend() override {
    for (const std::string& root : roots_) {
      RegDeleteTreeW(HKEY_CURRENT_USER, win32::Wide(root).c_str());
    }
  }
  std::unique_ptr<Runtime> NewRuntime(const std::string& folder) override {
    // A key named after the test's folder: each test starts with none.
    std::string root = "Software\\quelmora contract\\";
    root += folder.substr(folder.find_last_of("\\/") + 1);
    // The store starts empty, as the test's new folder does, even when an
    // earlier run in this prefix left the key behind.
    if (roots_.insert(root).second) RegDeleteTreeW(HKEY_CURRENT_USER, win32::Wide(root).c_str());
    return std::make_unique<Runtime>(
        std::make_unique<win32::Win32Backend>(win32::Win32Backend::Options{
            .command_line = "", .settings_root = root, .quiet_errors = true}));
  }
  double ScreenTwipsPerPixel() const override {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return 1440.0 / dpi;
  }
  Point ScreenPixels() const override {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  bool RunUntil(Runtime& runtime, const std::function<bool()>& done) override {
    auto& win32 = BackendOf(runtime);
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      win32.DeliverMessages(1);
    }
    return true;
  }
  bool Has(Feature) const override { return true; }
  void ClickWith(Runtime& runtime, Form& form, Point pixel, Button button) override {
    const HWND window = WindowOf(form);
    ASSERT_NE(window, nullptr);
    const LPARAM at = MAKELPARAM(pixel.x, pixel.y);
    using Messages = std::tuple<UINT, UINT, WPARAM>;  // press, release, the button held
    const auto [down, up, held] =
        button == Button::kLeft    ? Messages{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON}
        : button == Button::kRight ? Messages{WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON}
                                   : Messages{WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON};
    PostMessageW(window, down, held, at);
    PostMessageW(window, up, 0, at);
    BackendOf(runtime).DeliverMessages(0);
  }
  void MovePointer(Runtime& runtime, Point at) override {
    SetCursorPos(at.x, at.y);
    BackendOf(runtime).DeliverMessages(0);
  }
  std::vector<std::string> ShownRows(Form& form, const Control& list) override {
    std::vector<std::string> rows;
    const HWND box = static_cast<HWND>(win32::Win32Backend::NativeWindowOf(form, list));
    if (box == nullptr) return rows;
    const auto count = SendMessageW(box, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      std::wstring text(
          static_cast<std::size_t>(SendMessageW(box, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)),
          L'\0');
      SendMessageW(box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
      rows.push_back(win32::Narrow(text));
    }
    return rows;
  }
  // A press and release on the row, as the list box receives them.
  void ClickRow(Runtime& runtime, Form& form, const Control& list, int row) override {
    const HWND box = static_cast<HWND>(win32::Win32Backend::NativeWindowOf(form, list));
    ASSERT_NE(box, nullptr);
    RECT item{};
    ASSERT_NE(SendMessageW(box, LB_GETITEMRECT, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&item)),
              LB_ERR);
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(box, WM_LBUTTONUP, 0, at);
    BackendOf(runtime).DeliverMessages(0);
  }
  void PressKey(Runtime& runtime, Form& form, int key_code) override {
    const HWND window = WindowOf(form);
    ASSERT_NE(window, nullptr);
    const HWND focused = GetFocus();
    PostMessageW(focused != nullptr ? focused : window, WM_KEYDOWN, static_cast<WPARAM>(key_code),
                 1);
    BackendOf(runtime).DeliverMessages(0);
  }
  void Close(Runtime& runtime, Form& form) override {
    const HWND window = WindowOf(form);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    BackendOf(runtime).DeliverMessages(0);
  }
  void MakeHidden(const std::string& path) override {
    SetFileAttributesW(win32::Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
  }

 private:
  std::set<std::string> roots_;  // the keys emptied already
};

}  // namespace

std::unique_ptr<ContractBackend> MakeContractBackend() {
  return std::make_unique<Win32ContractBackend>();
}

}  // namespace quelmora::contract
