#include "platform/win32/win32_backend.h"

// RtlGenRandom: advapi32's own, already linked for the registry; BCrypt's
// generator would load bcrypt.dll, and under Wine a TLS library with it.
#include <ntsecapi.h>

#include <algorithm>

#include "platform/delivery.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_form_view.h"

namespace quelmora::win32 {
namespace {

double PrimaryTwipsPerPixel() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return TwipsPerPixelAt(dpi);
}

std::uint32_t SystemRandomSeed() {
  std::uint32_t seed = 0;
  if (!RtlGenRandom(&seed, sizeof seed)) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    seed = static_cast<std::uint32_t>(now.QuadPart) ^ GetCurrentProcessId();
  }
  return seed;
}

}  // namespace

Win32Backend::Win32Backend(Options options)
    : options_(std::move(options)),
      instance_(GetModuleHandleW(nullptr)),
      twips_per_pixel_(PrimaryTwipsPerPixel()),
      settings_(options_.settings_root) {
  QueryPerformanceFrequency(&frequency_);
  QueryPerformanceCounter(&started_);
}

Win32Backend::~Win32Backend() {
  if (hidden_owner_ != nullptr) DestroyWindow(hidden_owner_);
}

HWND Win32Backend::HiddenOwner() {
  if (hidden_owner_ != nullptr) return hidden_owner_;
  constexpr const wchar_t* kOwnerClass = L"quelmoraOwner";
  WNDCLASSEXW owner_class{};
  owner_class.cbSize = sizeof owner_class;
  if (!GetClassInfoExW(instance_, kOwnerClass, &owner_class)) {
    owner_class.lpfnWndProc = &DefWindowProcW;
    owner_class.hInstance = instance_;
    owner_class.lpszClassName = kOwnerClass;
    RegisterClassExW(&owner_class);
  }
  // No title: the titles other copies look for are the forms' own.
  hidden_owner_ = CreateWindowExW(0, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance_, nullptr);
  return hidden_owner_;
}

std::int64_t Win32Backend::NowMs() const { return NowNs() / 1'000'000; }

std::int64_t Win32Backend::NowNs() const {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::int64_t ticks = now.QuadPart - started_.QuadPart;
  // In two parts, so that the product stays far from overflowing.
  return ticks / frequency_.QuadPart * 1'000'000'000 +
         ticks % frequency_.QuadPart * 1'000'000'000 / frequency_.QuadPart;
}

std::uint32_t Win32Backend::RandomSeed() { return SystemRandomSeed(); }

void* Win32Backend::NativeWindowOf(const Form& form) {
  return static_cast<Win32FormView*>(form.view())->window();
}

void* Win32Backend::NativeWindowOf(const Form& form, const Control& control) {
  return static_cast<Win32FormView*>(form.view())->ChildOf(control);
}

void Win32Backend::RemoveView(Win32FormView& view) { std::erase(views_, &view); }

Win32FormView* Win32Backend::ViewOfWindow(HWND window) const {
  const HWND top = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
  for (Win32FormView* view : views_) {
    if (view->Owns(top)) return view;
  }
  return nullptr;
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    auto& monitors = *reinterpret_cast<Monitors*>(data);
    if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) monitors.primary = monitors.rects.size();
    const RECT& r = info.rcMonitor;
    monitors.rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    monitors.ids.push_back(reinterpret_cast<std::uintptr_t>(monitor));
  }
  return TRUE;
}

}  // namespace

Monitors Win32Backend::ScreenMonitors() {
  Monitors monitors;
  EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  if (monitors.rects.empty()) {
    monitors.rects.push_back({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    monitors.ids.assign({0});
  }
  return monitors;
}

bool Win32Backend::PreTranslate(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  Win32FormView* view = ViewOfWindow(message.hwnd);
  return view != nullptr && view->form().loaded() && view->PreviewKey(message);
}

void Win32Backend::FlushDamage() {
  for (Win32FormView* view : views_) view->FlushDamage();
}

bool Win32Backend::DeliverMessages(int timeout_ms) {
  FlushDamage();
  // Up to `timeout_ms`, or to the next tick: a wait that ends by its time
  // leaves no message to look for.
  bool input = true;
  if (timeout_ms > 0) {
    const std::int64_t next_tick_ns = timers_.NextTimeoutNs(NowNs());
    const std::int64_t wait_ms =
        next_tick_ns < 0 ? timeout_ms
                         : std::min<std::int64_t>(timeout_ms, (next_tick_ns + 999'999) / 1'000'000);
    input = MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(wait_ms), QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT;
  }
  MSG message;
  while (input && !quitting_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quitting_ = true;
      break;
    }
    if (!PreTranslate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    FlushDamage();
  }
  if (monitors_changed_ && !quitting_) {
    monitors_changed_ = false;
    delivery().DeliverMonitorsChanged();
  }
  if (!quitting_) timers_.FireDue(NowNs(), delivery(), quitting_);
  FlushDamage();
  return !quitting_;
}

int Win32Backend::Run() {
  while (!quitting_ && !delivery().ended()) {
    if (options_.before_wait && !options_.before_wait()) return 1;
    DeliverMessages(1000);
  }
  return 0;
}

std::unique_ptr<FormView> Win32Backend::CreateView(Form& form) {
  return std::make_unique<Win32FormView>(*this, form);
}

WindowHandle Win32Backend::FindTopLevelWindow(std::string_view title) {
  // FindWindowW: any top-level window of the session's desktop, hidden ones
  // too, the title compared without regard to case.
  const HWND found = FindWindowW(nullptr, Wide(title).c_str());
  return found != nullptr ? reinterpret_cast<WindowHandle>(found) : 0;
}

Point Win32Backend::CaretPosition() {
  POINT caret{};
  if (!GetCaretPos(&caret)) return {0, 0};
  return {caret.x, caret.y};
}

Point Win32Backend::CursorPosition() {
  // While another desktop has the input (the lock screen, an elevation
  // prompt) the call fails: the last good position stands, so that the
  // saver does not end on a failure.
  POINT at{};
  if (GetCursorPos(&at)) cursor_ = {at.x, at.y};
  return cursor_;
}

void Win32Backend::ShowRuntimeError(const RuntimeError& error) {
  if (options_.quiet_errors) return;
  MessageBoxW(nullptr, Wide(RuntimeErrorMessage(error)).c_str(), L"quelmora",
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void Win32Backend::ShowMessageBox(std::string_view text, std::string_view title) {
  // Owned by the active form, so that it stays above it and blocks it.
  const HWND owner = GetActiveWindow();
  FlushDamage();  // its own loop paints what changed before it
  MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK);
}

void Win32Backend::Quit() { quitting_ = true; }

}  // namespace quelmora::win32
