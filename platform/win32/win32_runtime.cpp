/*
 * Drives the program's message loop and answers its requests for time, random numbers, windows,
 * caret, pointer and message boxes. Run repeats DeliverMessages, which waits for input and then
 * drains the queue, offering key presses to the form view that owns the window before normal
 * dispatch. A view is found in views_ by its top-level window and leaves that list through
 * RemoveView. The loop ends once quitting_ is set, by WM_QUIT or Quit, or ended() holds, and Run
 * then returns exit_code_.
 */
#include "platform/win32/win32_runtime.h"

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_form_view.h"

namespace quelmora::win32 {
namespace {

double PrimaryTwipsPerPixel() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // A twip is 1/1440 inch, so 96 dpi gives 15 and 120 dpi gives 12; a failed reading counts as 96.
  return 1440.0 / (dpi > 0 ? dpi : 96);
}

std::uint32_t SystemRandomSeed() {
  std::uint32_t seed = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&seed), sizeof seed,
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // The low 32 bits of the counter change fastest; the process id tells apart two processes
    // started at the same tick.
    seed = static_cast<std::uint32_t>(now.QuadPart) ^ GetCurrentProcessId();
  }
  return seed;
}

}  // namespace

Win32Runtime::Win32Runtime(Options options)
    : options_(std::move(options)),
      instance_(GetModuleHandleW(nullptr)),
      twips_per_pixel_(PrimaryTwipsPerPixel()),
      settings_(options_.settings_root),
      random_(SystemRandomSeed()) {
  QueryPerformanceFrequency(&frequency_);
  QueryPerformanceCounter(&started_);
}

Win32Runtime::~Win32Runtime() = default;

std::int64_t Win32Runtime::NowMs() const {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Multiplied before dividing to keep the milliseconds: at 10 MHz, 25,000 ticks give 2, where
  // dividing first would give 0.
  return (now.QuadPart - started_.QuadPart) * 1000 / frequency_.QuadPart;
}

float Win32Runtime::NextRandom() {
  // 24 random bits: every value a float holds in [0, 1), never 1 itself.
  return static_cast<float>(random_() >> 8) * (1.0f / 16777216.0f);
}

void Win32Runtime::RemoveView(Win32FormView& view) { std::erase(views_, &view); }

Win32FormView* Win32Runtime::ViewOfWindow(HWND window) const {
  const HWND top = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
  for (Win32FormView* view : views_) {
    if (view->Owns(top)) return view;
  }
  return nullptr;
}

bool Win32Runtime::PreTranslate(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  Win32FormView* view = ViewOfWindow(message.hwnd);
  // True means the view consumed the key: the message is then neither translated nor dispatched,
  // so no WM_CHAR follows from it.
  return view != nullptr && view->form().loaded() && view->PreviewKey(message);
}

bool Win32Runtime::DeliverMessages(int timeout_ms) {
  if (timeout_ms > 0) {
    // MWMO_INPUTAVAILABLE ends the wait for input that was already seen but is still queued;
    // without it the wait could sleep on such input.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeout_ms), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quitting_ = true;
      break;
    }
    if (!PreTranslate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return !quitting_;
}

int Win32Runtime::Run() {
  while (!quitting_ && !ended()) DeliverMessages(1000);
  return exit_code_;
}

std::unique_ptr<FormView> Win32Runtime::CreateView(Form& form) {
  return std::make_unique<Win32FormView>(*this, form);
}

WindowHandle Win32Runtime::FindTopLevelWindow(std::string_view title) {
  // FindWindowW: any top-level window of the session's desktop, hidden ones
  // too, the title compared without regard to case.
  const HWND found = FindWindowW(nullptr, Wide(title).c_str());
  return found != nullptr ? reinterpret_cast<WindowHandle>(found) : 0;
}

Point Win32Runtime::CaretPosition() {
  POINT caret{};
  if (!GetCaretPos(&caret)) return {0, 0};
  return {caret.x, caret.y};
}

Point Win32Runtime::CursorPosition() {
  // While another desktop has the input (the lock screen, an elevation
  // prompt) the call fails: the last good position stands, so that the
  // saver does not end on a failure.
  POINT at{};
  if (GetCursorPos(&at)) cursor_ = {at.x, at.y};
  return cursor_;
}

void Win32Runtime::ShowRuntimeError(const RuntimeError& error) {
  std::fprintf(stderr, "quelmora: runtime error %d: %s\n", static_cast<int>(error.code()),
               error.what());
  // Set before the quiet return, so that a run without the box still ends with a failure code.
  exit_code_ = 1;
  if (options_.quiet_errors) return;
  const std::wstring text = L"Run-time error '" + std::to_wstring(static_cast<int>(error.code())) +
                            L"':\n\n" + Wide(error.what());
  MessageBoxW(nullptr, text.c_str(), L"quelmora", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void Win32Runtime::ShowMessageBox(std::string_view text, std::string_view title) {
  // Owned by the active form, so that it stays above it and blocks it.
  const HWND owner = GetActiveWindow();
  MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), MB_OK);
}

// Only sets the flag: a DeliverMessages already under way still empties the queue before it
// returns false.
void Win32Runtime::Quit() { quitting_ = true; }

}  // namespace quelmora::win32
