#pragma once

#include <windows.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/model/form.h"
#include "platform/model/frame_layout.h"

namespace quelmora::win32 {

class Win32Backend;

// The window class of picture boxes: plain child windows that hold the focus.
inline constexpr const wchar_t* kFocusClass = L"quelmoraFocus";

// The core's premultiplied pixels for one control, copied into a DIB
// section for AlphaBlend. It grows only when the picture outgrows it, and is
// written again only when the core's pixels change.
struct Bitmap {
  HDC dc = nullptr;            // holding `handle`, selected
  HGDIOBJ original = nullptr;  // what `dc` held when it was made
  HBITMAP handle = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0;                 // capacity
  int height = 0;                // capacity
  std::uint64_t generation = 0;  // of the pixels it was made from
  int shown_width = 0;           // the size it holds them at: natural or stretched
  int shown_height = 0;
  std::vector<int> columns;  // scratch of the stretch: the source column of each
  Bitmap() = default;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap();
};

// Presents one form as a real top-level window until it is unloaded: its
// child controls, its timers, its painting and its input. What the frame
// shows is the core's FrameLayout; this only paints it.
class Win32FormView final : public FormView {
 public:
  Win32FormView(Win32Backend& backend, Form& form);
  ~Win32FormView() override;

  void Shown() override { ShowWindow(); }
  void Hidden() override { HideAll(); }
  void Unloaded() override;
  void PointerChanged() override { ApplyCursor(); }
  void ShownTopmost() override;
  void Moved() override;
  // A full-screen form's window and covers to where the runtime placed
  // them now (a monitor went or came).
  void Placed() override;
  void ControlChanged(Control& control, ControlChange change) override;
  // Invalidates what the changes since the last call damaged: before the
  // message loop looks for messages, which is when Windows makes WM_PAINT.
  void FlushDamage();

  // ---- For the runtime ----
  Form& form() const { return form_; }
  HWND window() const { return window_; }
  // The child window of a windowed control; null for one drawn on the form.
  HWND ChildOf(const Control& control) const {
    const auto found = children_.find(&control);
    return found != children_.end() ? found->second : nullptr;
  }
  // Whether `top` (a top-level window) is this form's window or a cover.
  bool Owns(HWND top) const;
  // A key press bound for `target` (a window of this form); true when the
  // form consumed it: previewed keys, Tab, Return on a button or a folder.
  bool PreviewKey(const MSG& message);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(HWND window, UINT message, WPARAM w, LPARAM l);
  void RegisterClasses();
  HWND CreateTopLevel(bool cover, const RECT& rect);
  void ShowWindow();
  void CoverOtherMonitors(const std::vector<PixelRect>& covers);
  void HideAll();
  RECT WindowRectOf(const Control& control) const;
  void Click(HWND window, POINT at);
  void Command(WPARAM w, LPARAM l);
  void MoveFocus(bool backwards);
  Control* ControlOfWindow(HWND child) const;

  // Child controls (win32_controls.cpp).
  void CreateChildren();
  HWND CreateChild(const Control& control);
  HFONT FontFor(const Font& font);
  // The list's entries shown anew (its selection too); only its selection.
  void RefreshList(const Control& control, HWND child);
  void ShowSelection(const Control& control, HWND child);
  void DrawButton(const DRAWITEMSTRUCT& item);
  LRESULT ColourChild(HDC dc, HWND child);

  // Painting (win32_painting.cpp).
  void Paint();
  void PaintRects(HDC window_dc, const std::vector<RECT>& rects);
  // Paints `dirty` straight to the window where no composing is needed;
  // false where it is.
  bool PaintDirect(HDC window_dc, const RECT& dirty);
  // The back buffer made ready for `dirty`; false if there is none.
  bool BackBufferFor(HDC window_dc, const RECT& dirty);
  void PaintRect(HDC target, const RECT& dirty);
  void PaintShape(HDC dc, const FrameItem& shape);
  const Bitmap& BitmapOf(const FrameItem& picture);
  void ApplyCursor();

  Win32Backend& backend_;
  Form& form_;
  FrameLayout layout_;
  bool full_screen_;
  HWND window_ = nullptr;
  std::vector<HWND> covers_;
  std::map<const Control*, HWND> children_;
  std::vector<HWND> tab_order_;
  std::map<HWND, HBRUSH> child_brushes_;
  std::map<std::wstring, HFONT> fonts_;
  std::map<const Control*, Bitmap> bitmaps_;
  HCURSOR cursor_ = nullptr;
  HBRUSH back_brush_ = nullptr;
  bool black_back_ = false;
  // Where the dirty rectangles are composed before they reach the screen,
  // so that nothing flickers: a band of rows, at most kBackBufferBytes.
  HDC back_dc_ = nullptr;
  HBITMAP back_bitmap_ = nullptr;
  HGDIOBJ back_original_ = nullptr;
  SIZE back_size_{};
  std::vector<RECT> dirty_rects_;
  std::vector<PixelRect> taken_;  // the layout's damage, reused
  std::vector<std::byte> region_buffer_;
};

}  // namespace quelmora::win32
