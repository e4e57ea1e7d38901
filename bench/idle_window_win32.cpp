// The baseline of the Wine benchmark: a full-screen black Win32 window that
// does nothing, made the way quelmora.scr makes its saver window.
#include <windows.h>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without it WM_PAINT would come again and again,
    // and the window would not be idle.
    HDC dc = BeginPaint(window, &paint);
    FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(window, &paint);
    return 0;
  }
  // WM_CLOSE stops here, short of DefWindowProcW, which would destroy the window; the quit message
  // alone ends the loop in wWinMain.
  if (message == WM_KEYDOWN || message == WM_LBUTTONUP || message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // No background brush is set, so the black comes only from WM_PAINT.
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &Procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"quelmoraIdle";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"quelmoraIdle", L"idle",
                                WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOW);
  // GetMessageW sleeps until a message comes; 0 (WM_QUIT) and -1 (an error) both end the loop.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
