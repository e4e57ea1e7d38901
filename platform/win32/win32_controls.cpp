// The windowed controls of a form: buttons, the text box and the drive,
// folder and file lists as real Win32 controls, and what they report.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "platform/delivery.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_form_view.h"

namespace quelmora::win32 {
namespace {

COLORREF RefOf(Color color) { return RGB(color.red, color.green, color.blue); }

// The system's calling convention (which differs on 32-bit Windows).
int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) {
  *reinterpret_cast<bool*>(flag) = true;
  return 0;
}

bool FaceInstalled(const std::wstring& face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, &NoteFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// The designed face, else a Japanese gothic the system has.
std::wstring InstalledFace(std::string_view designed) {
  std::vector<std::wstring> faces;
  if (!designed.empty()) faces.push_back(Wide(designed));
  for (const wchar_t* face : {L"MS PGothic", L"Meiryo UI", L"Yu Gothic UI", L"IPAPGothic",
                              L"IPA Pゴシック", L"Noto Sans CJK JP", L"IPAGothic"}) {
    faces.emplace_back(face);
  }
  for (const std::wstring& face : faces) {
    if (FaceInstalled(face)) return face;
  }
  return faces.front();  // the font mapper picks by character set
}

}  // namespace

HFONT Win32FormView::FontFor(const Font& font) {
  const int dpi = static_cast<int>(std::lround(DpiOf(layout_.twips_per_pixel())));
  // The point size as the cell height (a positive height), not the em
  // height: the designed gothic has no internal leading, so the two are one
  // there, while a font standing in for it with some (the IPA gothics: 2 px
  // at 144 dpi) keeps the designed line pitch, and the text box its lines.
  const int height = static_cast<int>(std::lround(font.points * dpi / 72.0));
  std::wstring key = Wide(font.face) + L"|" + std::to_wstring(height) + (font.bold ? L"b" : L"");
  auto& cached = fonts_[key];
  if (cached == nullptr) {
    const std::wstring face = InstalledFace(font.face);
    cached = CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                         static_cast<DWORD>(font.charset != 0 ? font.charset : DEFAULT_CHARSET),
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  }
  return cached;
}

void Win32FormView::CreateChildren() {
  for (const auto& control : form_.controls()) {
    if (const HWND child = CreateChild(*control)) children_[control.get()] = child;
  }
  for (const Control* control : layout_.TabOrder()) {
    if (const auto child = children_.find(control); child != children_.end()) {
      tab_order_.push_back(child->second);
    }
  }
}

HWND Win32FormView::CreateChild(const Control& control) {
  const ControlDesign& design = control.design();
  const wchar_t* window_class = nullptr;
  DWORD style = WS_CHILD | WS_TABSTOP | (control.Visible() ? WS_VISIBLE : 0);
  DWORD ex_style = 0;
  std::wstring text;
  switch (control.kind()) {
    case ControlKind::kPictureBox:
      window_class = kFocusClass;
      break;
    case ControlKind::kCommandButton:
      window_class = WC_BUTTONW;
      style |= design.graphical ? BS_OWNERDRAW : BS_PUSHBUTTON;
      text = Wide(design.caption);
      break;
    case ControlKind::kTextBox:
      window_class = WC_EDITW;
      style |= ES_MULTILINE | ES_AUTOVSCROLL | (design.locked ? ES_READONLY : 0);
      if (design.border != BorderStyle::kNone) style |= WS_BORDER;
      text = Wide(design.text);
      break;
    case ControlKind::kDriveList:
      window_class = WC_COMBOBOXW;
      style |= CBS_DROPDOWNLIST | WS_VSCROLL;
      break;
    case ControlKind::kDirList:
    case ControlKind::kFileList:
      window_class = WC_LISTBOXW;
      style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
      break;
    default:
      return nullptr;  // drawn on the form, or no window at all
  }
  const RECT rect = WindowRectOf(control);
  int height = rect.bottom - rect.top;
  // A drop-down list's height includes its open list.
  if (control.kind() == ControlKind::kDriveList) height = std::max(height * 8, 200);
  const HWND child = CreateWindowExW(
      ex_style, window_class, text.c_str(), style, rect.left, rect.top, rect.right - rect.left,
      height, window_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(children_.size() + 100)),
      backend_.instance(), nullptr);
  if (child == nullptr) return nullptr;
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(design.font)), FALSE);
  // The text starts at the box's edge: the margins an edit control takes
  // from its font would wrap lines laid out to fill the box.
  if (control.kind() == ControlKind::kTextBox) {
    SendMessageW(child, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
  }
  if (control.kind() == ControlKind::kTextBox || control.kind() == ControlKind::kCommandButton) {
    child_brushes_[child] = CreateSolidBrush(RefOf(design.back_color));
  }
  RefreshList(control, child);
  return child;
}

void Win32FormView::RefreshList(const Control& control, HWND child) {
  switch (control.kind()) {
    case ControlKind::kDriveList: {
      const auto& list = static_cast<const DriveList&>(control);
      SendMessageW(child, CB_RESETCONTENT, 0, 0);
      int selected = -1;
      for (const Drive& drive : list.Entries()) {
        const auto at = SendMessageW(child, CB_ADDSTRING, 0,
                                     reinterpret_cast<LPARAM>(Wide(drive.Text()).c_str()));
        if (drive.Text() == list.Drive()) selected = static_cast<int>(at);
      }
      SendMessageW(child, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
      return;
    }
    case ControlKind::kDirList: {
      const auto& list = static_cast<const DirList&>(control);
      SendMessageW(child, WM_SETREDRAW, FALSE, 0);
      SendMessageW(child, LB_RESETCONTENT, 0, 0);
      // Opened folders marked "－", their subfolders "＋": marks that every
      // Japanese font has.
      int current = 0;
      for (const FolderRow& row : FolderRows(list.Entries(), list.Path(), '\\')) {
        const std::wstring line = std::wstring(static_cast<std::size_t>(row.depth) * 2, L' ') +
                                  (row.open ? L"－" : L"＋") + Wide(row.name);
        const auto at =
            SendMessageW(child, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        if (row.current) current = static_cast<int>(at);
      }
      SendMessageW(child, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
      SendMessageW(child, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(child, nullptr, TRUE);
      return;
    }
    case ControlKind::kFileList: {
      // Always anew: another folder may hold as many files as the last.
      const auto& list = static_cast<const FileList&>(control);
      SendMessageW(child, WM_SETREDRAW, FALSE, 0);
      SendMessageW(child, LB_RESETCONTENT, 0, 0);
      SendMessageW(child, LB_INITSTORAGE, list.Entries().size(),
                   static_cast<LPARAM>(64 * list.Entries().size()));
      for (const std::string& name : list.Entries()) {
        SendMessageW(child, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
      }
      SendMessageW(child, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(child, nullptr, TRUE);
      ShowSelection(control, child);
      return;
    }
    default:
      return;
  }
}

void Win32FormView::ShowSelection(const Control& control, HWND child) {
  if (control.kind() != ControlKind::kFileList) return;
  const auto& list = static_cast<const FileList&>(control);
  SendMessageW(child, LB_SETCURSEL, static_cast<WPARAM>(list.ListIndex()), 0);
}

void Win32FormView::Command(WPARAM w, LPARAM l) {
  const HWND child = reinterpret_cast<HWND>(l);
  Control* control = ControlOfWindow(child);
  if (control == nullptr || !form_.loaded()) return;
  const WORD code = HIWORD(w);
  switch (control->kind()) {
    case ControlKind::kCommandButton:
      if (code == BN_CLICKED)
        backend_.delivery().DeliverButtonClick(static_cast<CommandButton&>(*control));
      return;
    case ControlKind::kDriveList: {
      // A choice made: the list closed on an entry, or moved with the keys
      // while closed.
      const bool chosen =
          code == CBN_SELENDOK ||
          (code == CBN_SELCHANGE && SendMessageW(child, CB_GETDROPPEDSTATE, 0, 0) == FALSE);
      if (!chosen) return;
      auto& list = static_cast<DriveList&>(*control);
      const auto index = SendMessageW(child, CB_GETCURSEL, 0, 0);
      if (index < 0 || static_cast<std::size_t>(index) >= list.Entries().size()) return;
      const std::string text = list.Entries()[static_cast<std::size_t>(index)].Text();
      if (text != list.Drive()) backend_.delivery().DeliverDriveSelect(list, text);
      return;
    }
    case ControlKind::kDirList: {
      if (code != LBN_DBLCLK) return;  // a double click or Return opens a folder
      auto& list = static_cast<DirList&>(*control);
      const auto index = SendMessageW(child, LB_GETCURSEL, 0, 0);
      if (index < 0 || static_cast<std::size_t>(index) >= list.Entries().size()) return;
      // The entry's own path, not its shown text.
      backend_.delivery().DeliverFolderOpen(list, list.Entries()[static_cast<std::size_t>(index)]);
      return;
    }
    case ControlKind::kFileList: {
      if (code != LBN_SELCHANGE) return;  // a click, or the keys moving the selection
      const auto index = SendMessageW(child, LB_GETCURSEL, 0, 0);
      if (index >= 0)
        backend_.delivery().DeliverFileClick(static_cast<FileList&>(*control),
                                             static_cast<int>(index));
      return;
    }
    default:
      return;
  }
}

void Win32FormView::DrawButton(const DRAWITEMSTRUCT& item) {
  const Control* control = ControlOfWindow(item.hwndItem);
  if (control == nullptr) return;
  const ControlDesign& design = control->design();
  RECT rect = item.rcItem;
  HDC dc = item.hDC;
  HBRUSH face = CreateSolidBrush(RefOf(design.back_color));
  FillRect(dc, &rect, face);
  DeleteObject(face);
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const std::wstring caption = Wide(static_cast<const CommandButton&>(*control).Caption());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RefOf(design.fore_color));
  HGDIOBJ old_font = SelectObject(dc, FontFor(design.font));
  RECT text = rect;
  if (pressed) OffsetRect(&text, 1, 1);
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old_font);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = rect;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

LRESULT Win32FormView::ColourChild(HDC dc, HWND child) {
  const Control* control = ControlOfWindow(child);
  const auto brush = child_brushes_.find(child);
  if (control == nullptr || brush == child_brushes_.end()) {
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  SetTextColor(dc, RefOf(control->design().fore_color));
  SetBkColor(dc, RefOf(control->design().back_color));
  return reinterpret_cast<LRESULT>(brush->second);
}

}  // namespace quelmora::win32
