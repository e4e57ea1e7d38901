// A form on the desktop: its window and covers, timers, and what the user
// does to it.
#include "platform/win32/win32_form_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/delivery.h"
#include "platform/model/screen_layout.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_backend.h"

namespace quelmora::win32 {
namespace {

constexpr const wchar_t* kFormClass = L"quelmoraForm";

}  // namespace

// GDI does not delete a bitmap while it is selected into a DC, so the DC gets its first object
// back and goes before the bitmap does.
Bitmap::~Bitmap() {
  if (dc != nullptr) {
    if (original != nullptr) SelectObject(dc, original);
    DeleteDC(dc);
  }
  if (handle != nullptr) DeleteObject(handle);
}

Win32FormView::Win32FormView(Win32Backend& backend, Form& form)
    : backend_(backend),
      form_(form),
      layout_(form, backend.TwipsPerPixel(), FrameLayout::Stretching::kByBackend),
      full_screen_(form.design().window_state == WindowState::kMaximized) {
  RegisterClasses();
  const Color back = form.design().back_color;
  back_brush_ = CreateSolidBrush(RGB(back.red, back.green, back.blue));
  black_back_ = back.red == 0 && back.green == 0 && back.blue == 0;
  window_ = CreateTopLevel(false, RECT{});
  CreateChildren();
  backend_.AddView(*this);
}

Win32FormView::~Win32FormView() {
  backend_.RemoveView(*this);
  HideAll();
  for (HWND cover : covers_) DestroyWindow(cover);
  if (window_ != nullptr) DestroyWindow(window_);
  for (auto& [child, brush] : child_brushes_) DeleteObject(brush);
  for (auto& [face, font] : fonts_) DeleteObject(font);
  if (cursor_ != nullptr) DestroyCursor(cursor_);
  if (back_dc_ != nullptr) {
    if (back_original_ != nullptr) SelectObject(back_dc_, back_original_);
    DeleteDC(back_dc_);
  }
  if (back_bitmap_ != nullptr) DeleteObject(back_bitmap_);
  DeleteObject(back_brush_);
}

void Win32FormView::RegisterClasses() {
  WNDCLASSEXW form_class{};
  form_class.cbSize = sizeof form_class;
  // The classes are shared by all forms of the process, so only the first view registers them.
  // Finding the form class is taken to mean that the focus class exists too.
  if (GetClassInfoExW(backend_.instance(), kFormClass, &form_class)) return;
  form_class.lpfnWndProc = &WindowProcedure;
  form_class.hInstance = backend_.instance();
  form_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form_class.lpszClassName = kFormClass;
  RegisterClassExW(&form_class);
  // The picture box that holds the focus: a plain child window that takes it.
  WNDCLASSEXW focus_class{};
  focus_class.cbSize = sizeof focus_class;
  focus_class.lpfnWndProc = &DefWindowProcW;
  focus_class.hInstance = backend_.instance();
  focus_class.lpszClassName = kFocusClass;
  RegisterClassExW(&focus_class);
}

HWND Win32FormView::CreateTopLevel(bool cover, const RECT& rect) {
  const FormDesign& design = form_.design();
  // WS_CLIPCHILDREN keeps the form's own painting, including what FlushDamage draws outside
  // WM_PAINT, from running over its child windows.
  DWORD style = WS_POPUP | WS_CLIPCHILDREN;
  if (design.border != BorderStyle::kNone) style |= WS_CAPTION | WS_SYSMENU;
  const DWORD ex_style = full_screen_ ? WS_EX_TOPMOST : 0;
  // Off the taskbar by an owner, not by the tool-window style, which keeps a
  // window from the keyboard under a window manager.
  const HWND owner = design.show_in_taskbar ? nullptr : backend_.HiddenOwner();
  // Covers carry no title: only the form's own window answers to its caption.
  const std::wstring title = cover ? std::wstring() : Wide(design.caption);
  // The last argument, `this`, is what WindowProcedure picks up at WM_NCCREATE. Messages reach
  // Handle before this call returns, so window_ is not yet set while they are handled.
  return CreateWindowExW(ex_style, kFormClass, title.c_str(), style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, owner, nullptr,
                         backend_.instance(), this);
}

// Ties a window to its view through the window's user data. Messages that arrive before
// WM_NCCREATE find no view and get the default treatment.
LRESULT CALLBACK Win32FormView::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<Win32FormView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // The pointer was read above, so this last message still reaches Handle; anything later would
  // find null rather than a view that may be gone.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (view == nullptr) return DefWindowProcW(window, message, w, l);
  return view->Handle(window, message, w, l);
}

LRESULT Win32FormView::Handle(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      if (window == window_) {
        Paint();
      } else {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, back_brush_);
        EndPaint(window, &paint);
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every pixel is painted in WM_PAINT
    case WM_DISPLAYCHANGE:
      backend_.ScreenChanged();
      break;
    case WM_PRINTCLIENT: {
      // PrintWindow and the like: the whole client area into their DC.
      RECT client{};
      GetClientRect(window, &client);
      if (window == window_) {
        PaintRect(reinterpret_cast<HDC>(w), client);
      } else {
        FillRect(reinterpret_cast<HDC>(w), &client, back_brush_);
      }
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(l) == HTCLIENT) {
        SetCursor(cursor_ != nullptr ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_ACTIVATEAPP:
      // Another program's window was activated over a form that shows: it
      // has the keyboard now. (Hiding the form activates another too, but
      // the form is no longer visible then.)
      if (w == FALSE && window == window_ && form_.loaded() && form_.visible()) {
        backend_.delivery().DeliverDeactivate(form_);
      }
      return 0;
    case WM_LBUTTONUP:  // a click of any button is a press and its release
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      Click(window, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return 0;
    case WM_XBUTTONUP:
      Click(window, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return TRUE;
    case WM_COMMAND:
      Command(w, l);
      return 0;
    case WM_DRAWITEM:
      DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
      return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      return ColourChild(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
    case WM_CLOSE:
      // The unload destroys the window when the form goes.
      if (form_.loaded()) backend_.delivery().DeliverClose(form_);
      return 0;
    case WM_DESTROY:
      if (window == window_) window_ = nullptr;
      std::erase(covers_, window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

bool Win32FormView::Owns(HWND top) const {
  // The null test is needed because window_ itself is null once destroyed, and a null `top` would
  // then match it.
  return top != nullptr &&
         (top == window_ || std::find(covers_.begin(), covers_.end(), top) != covers_.end());
}

RECT Win32FormView::WindowRectOf(const Control& control) const {
  const PixelRect rect = layout_.RectOf(control);
  return RECT{rect.x, rect.y, rect.right(), rect.bottom()};
}

void Win32FormView::ShowWindow() {
  if (window_ == nullptr) return;
  if (full_screen_) {
    // Where the runtime placed it, whatever the design says.
    const FullScreenPlacement& placement = *backend_.delivery().PlacementOf(form_);
    const PixelRect& rect = placement.window;
    SetWindowPos(window_, HWND_TOPMOST, rect.x, rect.y, rect.width, rect.height, SWP_SHOWWINDOW);
    CoverOtherMonitors(placement.covers);
  } else {
    const PixelRect rect = layout_.FormRect();
    SetWindowPos(window_, nullptr, rect.x, rect.y, rect.width, rect.height,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
  }
  SetForegroundWindow(window_);
  // A form opens with the focus on the first control in tab order.
  if (form_.focus() == nullptr && !tab_order_.empty()) {
    SetFocus(tab_order_.front());
  } else if (GetFocus() == nullptr || GetAncestor(GetFocus(), GA_ROOT) != window_) {
    SetFocus(window_);
  }
}

// The covers are created on the first call that has any to make, and later calls show and raise
// those same windows where they are. SWP_NOACTIVATE leaves activation and the keyboard with the
// form.
void Win32FormView::CoverOtherMonitors(const std::vector<PixelRect>& covers) {
  if (covers_.empty()) {
    for (const PixelRect& rect : covers) {
      covers_.push_back(CreateTopLevel(true, RECT{rect.x, rect.y, rect.right(), rect.bottom()}));
    }
  }
  for (HWND cover : covers_) {
    SetWindowPos(cover, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
}

void Win32FormView::Placed() {
  if (window_ == nullptr || !full_screen_) return;
  for (HWND cover : std::vector<HWND>(covers_)) DestroyWindow(cover);
  covers_.clear();
  if (!IsWindowVisible(window_)) return;  // placed when it is shown
  const FullScreenPlacement& placement = *backend_.delivery().PlacementOf(form_);
  const PixelRect& rect = placement.window;
  SetWindowPos(window_, HWND_TOPMOST, rect.x, rect.y, rect.width, rect.height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  CoverOtherMonitors(placement.covers);
}

void Win32FormView::HideAll() {
  if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
  for (HWND cover : covers_) ::ShowWindow(cover, SW_HIDE);
}

void Win32FormView::Unloaded() {
  HideAll();
  // Gone at once, so that no copy finds its title any more.
  for (HWND cover : std::vector<HWND>(covers_)) DestroyWindow(cover);
  if (window_ != nullptr) DestroyWindow(window_);
}

void Win32FormView::ShownTopmost() {
  if (window_ != nullptr) {
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  if (full_screen_) CoverOtherMonitors(backend_.delivery().PlacementOf(form_)->covers);
}

void Win32FormView::Moved() {
  if (window_ == nullptr) return;
  const PixelRect rect = layout_.FormRect();
  SetWindowPos(window_, nullptr, rect.x, rect.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormView::ControlChanged(Control& control, ControlChange change) {
  if (window_ == nullptr) return;
  switch (change) {
    case ControlChange::kFocus:
      if (auto it = children_.find(&control); it != children_.end()) SetFocus(it->second);
      return;
    default:
      break;
  }
  if (auto it = children_.find(&control); it != children_.end()) {
    if (change == ControlChange::kList) {
      RefreshList(control, it->second);
    } else if (change == ControlChange::kSelection) {
      ShowSelection(control, it->second);
    } else {
      const RECT rect = WindowRectOf(control);
      SetWindowPos(it->second, nullptr, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
      ::ShowWindow(it->second, control.Visible() ? SW_SHOWNA : SW_HIDE);
    }
    return;
  }
  layout_.NoteChange(control, change);  // drawn before the next message (FlushDamage)
}

void Win32FormView::FlushDamage() {
  taken_.clear();
  layout_.TakeDamage(taken_);
  // Whether the form shows is the runtime's to say: asking the system
  // would be one more server round trip a tick under Wine.
  if (window_ == nullptr || taken_.empty() || !form_.visible()) return;
  // Drawn now, through the window's own DC: invalidating it and painting on
  // WM_PAINT costs several more server round trips a frame under Wine. What
  // the system invalidates (a window moved off it) still comes as WM_PAINT.
  dirty_rects_.clear();
  for (const PixelRect& damage : taken_) {
    dirty_rects_.push_back(RECT{damage.x, damage.y, damage.right(), damage.bottom()});
  }
  if (HDC dc = GetDC(window_); dc != nullptr) {
    PaintRects(dc, dirty_rects_);
    ReleaseDC(window_, dc);
  }
}

// Passes on a release with its place in client pixels, or with no place at all when it fell on a
// cover.
void Win32FormView::Click(HWND window, POINT at) {
  if (!form_.loaded()) return;
  // A release on a cover is off the form's client area.
  backend_.delivery().DeliverPointerRelease(
      form_, window == window_ ? std::optional<Point>({at.x, at.y}) : std::nullopt);
}

// The map is keyed by control, so the reverse lookup walks it. Null means the window belongs to no
// control, as with the form's own window.
Control* Win32FormView::ControlOfWindow(HWND child) const {
  for (const auto& [control, window] : children_) {
    if (window == child) return const_cast<Control*>(control);
  }
  return nullptr;
}

// Offers the key to the form first, then handles Tab and Return itself. Delivery alone does not
// consume a key: unless the form was unloaded by it, the key goes on to the steps below.
bool Win32FormView::PreviewKey(const MSG& message) {
  const auto key = static_cast<std::int16_t>(message.wParam);
  std::int16_t shift = 0;
  // A negative state means the key is down. The bits add up, so Shift with Ctrl gives 3.
  if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
  if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
  if (GetKeyState(VK_MENU) < 0) shift |= 4;
  const HWND top = GetAncestor(message.hwnd, GA_ROOT);
  // The form sees the key first when it previews keys, or when no control
  // of it has the focus.
  if (form_.design().key_preview || message.hwnd == top) {
    backend_.delivery().DeliverKeyDown(form_, key, shift);
    // The handler may have unloaded the form and destroyed the window the message was bound for,
    // so the key counts as consumed and nothing more of the form is used.
    if (!form_.loaded()) return true;
  }
  // Other key messages, such as WM_SYSKEYDOWN for Alt combinations, are left to normal dispatch.
  if (message.message != WM_KEYDOWN) return false;
  // The mask 6 covers Ctrl and Alt: Shift+Tab has shift 1 and moves backwards, while Ctrl+Tab has
  // 2 and is not taken here.
  if (key == VK_TAB && (shift & 6) == 0) {
    MoveFocus((shift & 1) != 0);
    return true;
  }
  if (key == VK_RETURN) {
    Control* control = ControlOfWindow(message.hwnd);
    if (control != nullptr && control->kind() == ControlKind::kCommandButton) {
      backend_.delivery().DeliverButtonClick(static_cast<CommandButton&>(*control));
      return true;
    }
    if (control != nullptr && control->kind() == ControlKind::kDirList) {
      // Replays the notification a double click on the list would send, so that Return and the
      // mouse take the same path through Command.
      Command(MAKEWPARAM(0, LBN_DBLCLK), reinterpret_cast<LPARAM>(message.hwnd));
      return true;
    }
  }
  return false;
}

// The stops are gathered anew at each call, as visibility and enabling can change between two
// presses. With no stop left the focus stays where it is.
void Win32FormView::MoveFocus(bool backwards) {
  std::vector<HWND> stops;
  for (HWND child : tab_order_) {
    if (IsWindowVisible(child) && IsWindowEnabled(child)) stops.push_back(child);
  }
  if (stops.empty()) return;
  const auto at = std::find(stops.begin(), stops.end(), GetFocus());
  // Used as it stands when the focus is on none of the stops: forwards then starts at the first,
  // backwards at the last.
  std::size_t next = 0;
  if (at != stops.end()) {
    const std::size_t here = static_cast<std::size_t>(at - stops.begin());
    // Wraps at both ends. With three stops, backwards from 0 gives (0 + 3 - 1) % 3 = 2 and
    // forwards from 2 gives 3 % 3 = 0. The size is added before subtracting because the index is
    // unsigned and must not drop below zero.
    next = backwards ? (here + stops.size() - 1) % stops.size() : (here + 1) % stops.size();
  } else if (backwards) {
    next = stops.size() - 1;
  }
  SetFocus(stops[next]);
}

}  // namespace quelmora::win32
