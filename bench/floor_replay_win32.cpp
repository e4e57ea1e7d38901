// The floor of the Wine benchmark: the saver's frames drawn by plain GDI,
// and the pointer and caret read at each tick as the saver's exit watch
// does, nothing else, in a full-screen topmost black window made the way
// quelmora.scr makes its saver window. It replays a simulated journal of the
// saver (quelmora-sim on the same screen): at each tick's time it erases
// where pictures were and blends a 32 x 32 picture with an alpha channel,
// like the built-in one, where they are now (stretched for the centre one),
// only what changed. Without a journal it is the idle window, titled
// "idle", which draws nothing. Ends on a key, a click, or when it is closed.
//
// usage: quelmora-floor-win32.exe [JOURNAL TWIPS_PER_PIXEL]
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/floor_journal.h"

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_KEYDOWN || message == WM_LBUTTONUP || message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

// The picture: 32 x 32, an opaque disc with a transparent surround, in a
// premultiplied DIB selected into a memory DC made once.
HDC PictureDc() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 32;
  info.bmiHeader.biHeight = -32;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
      pixels[y * 32 + x] = inside ? 0xFF20A0E0u : 0;
    }
  }
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmap);
  return dc;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (__argc != 1 && __argc != 3) {
    std::fprintf(stderr, "usage: quelmora-floor-win32.exe [JOURNAL TWIPS_PER_PIXEL]\n");
    return 2;
  }
  const bool idle = __argc == 1;
  const std::vector<quelmora::bench::FloorTick> ticks =
      idle ? std::vector<quelmora::bench::FloorTick>{}
           : quelmora::bench::ReadFloorJournal(__argv[1]);
  quelmora::bench::FloorFrames frames(idle ? 15.0 : std::strtod(__argv[2], nullptr));

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &Procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"quelmoraFloor";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"quelmoraFloor",
                                idle ? L"idle" : L"quelmora-floor", WS_POPUP, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                nullptr, nullptr, instance, nullptr);
  ShowWindow(window, SW_SHOW);
  const HDC picture = PictureDc();
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  constexpr BLENDFUNCTION kSourceOver{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

  std::vector<quelmora::bench::FloorRect> erase;
  std::vector<int> draw;
  const auto start = std::chrono::steady_clock::now();
  std::size_t next = 0;
  for (;;) {
    const auto due = next < ticks.size() ? start + std::chrono::milliseconds(ticks[next].ms)
                                         : std::chrono::steady_clock::time_point::max();
    const auto now = std::chrono::steady_clock::now();
    const DWORD wait =
        due == std::chrono::steady_clock::time_point::max()
            ? INFINITE
            : static_cast<DWORD>(std::max<long long>(
                  0, std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()));
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT) == WAIT_OBJECT_0) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return 0;
        DispatchMessageW(&message);
      }
      continue;
    }
    // What the saver's exit watch asks of the system at every tick, so that
    // the ratio against this floor measures the drawing alone.
    POINT pointer{}, caret{};
    GetCursorPos(&pointer);
    GetCaretPos(&caret);
    frames.Apply(ticks[next++], erase, draw);
    HDC dc = GetDC(window);
    for (const quelmora::bench::FloorRect& rect : erase) {
      const RECT area{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
      FillRect(dc, &area, black);
    }
    // Again, in creation order, every picture that the damage touches.
    for (const int slot : draw) {
      const quelmora::bench::FloorRect& rect = frames.Drawn(slot);
      AlphaBlend(dc, rect.x, rect.y, rect.width, rect.height, picture, 0, 0, 32, 32, kSourceOver);
    }
    ReleaseDC(window, dc);
  }
}
