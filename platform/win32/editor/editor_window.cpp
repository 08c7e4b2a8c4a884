#include "platform/win32/editor/editor_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/base.h"
#include "platform/win32/editor/controls.h"
#include "settings/editor_window.h"

namespace qova::win32 {

namespace {

using editor::Ctl;
using editor::Kind;

constexpr const char* kFormClass = kEditorWindowClass;
constexpr const char* kControlFont = "MS Sans Serif";
constexpr int kControlPoints = 8;
// Below this the controls' text would be too small to read.
constexpr int kSmallestPixels = 8;
constexpr UINT_PTR kKeyBoxSubclass = 1;
// Rows a drop-down's open list shows before it scrolls.
constexpr int kListRows = 12;

// No WS_CLIPCHILDREN: the frames are see-through, the window paints inside them.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

HFONT MakeFont(const char* face, int pixels) {
  return ::CreateFontA(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

// The window size whose client area is `client` pixels.
SIZE OuterSize(LONG width, LONG height, DWORD style) {
  RECT r{0, 0, width, height};
  ::AdjustWindowRectEx(&r, style, FALSE, 0);
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

EditorWindow::EditorWindow(HINSTANCE instance, FilePort& files, KeyboardPort& keyboard, ShellPort& shell,
                           JoystickPort& joystick, ClockPort& clock, LogPort& log, WindowPort& windows,
                           std::string settings_path)
    : instance_(instance),
      files_(files),
      windows_(windows),
      shell_(shell),
      settings_path_(std::move(settings_path)),
      system_(instance, ProgramFolder(), log),
      panel_(instance, model_, keyboard, system_, joystick, clock, system_, files, ProgramFolder() + "\\qova.log"),
      keypress_(instance, [this](int vk) {
        if (capture_.KeyDown(vk)) Refresh();
      }) {}

// The form goes first, while the panel its controls report to is still here.
EditorWindow::~EditorWindow() { Destroy(); }

RECT EditorWindow::Pixels(const editor::Twips& at) const {
  const int left = ::MulDiv(at.left, dpi_x_, editor::kTwipsPerInch);
  const int top = ::MulDiv(at.top, dpi_y_, editor::kTwipsPerInch);
  return {left, top, left + ::MulDiv(at.width, dpi_x_, editor::kTwipsPerInch),
          top + ::MulDiv(at.height, dpi_y_, editor::kTwipsPerInch)};
}

RECT EditorWindow::PagePixels(const editor::Twips& at) const {
  RECT r = Pixels(at);
  ::OffsetRect(&r, page_origin_.x, page_origin_.y);
  return r;
}

RECT EditorWindow::SavePlace() const {
  const editor::Twips& at = editor::DesignOf(Ctl::cmdSave).at;
  const int top = pages_at_.bottom + ::MulDiv(at.top + notice_height_, dpi_y_, editor::kTwipsPerInch);
  return {pages_at_.left, top, pages_at_.right, top + ::MulDiv(at.height, dpi_y_, editor::kTwipsPerInch)};
}

void EditorWindow::Show(const SettingsRecord& record, const std::vector<SettingsProblem>& unread) {
  if (hwnd()) return;
  // What the operator should know before working: lines that could not be
  // read, and a folder or file that Save cannot write.
  const editor::OpeningNotice notice = editor::NoticeAtOpening(unread, files_, settings_path_);
  notice_height_ = notice.parts * editor::kNoticeHeight;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&icc);

  if (ScreenDc screen; screen) {
    dpi_x_ = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    dpi_y_ = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
  }
  font_ = FittingControlFont();
  keypress_font_.reset(MakeFont(editor::kKeypressFont, ::MulDiv(editor::kKeypressPoints, dpi_y_, 72)));

  // Made at the pages' size; FitWindow gives it its own once the tab
  // control has said how high its header is.
  const RECT room = Pixels(editor::kPageRoom);
  const SIZE size = OuterSize(room.right, room.bottom, kFormStyle);
  const Look look{kFormClass, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                  reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
  if (!Create(instance_, look, WS_EX_CONTROLPARENT, editor::kSettingsCaption, kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
              size.cx, size.cy, nullptr)) {
    // Without its only window the program could never end by itself.
    const std::string text = "Could not open the settings editor: " + LastErrorText() + ".";
    ShowMessage(nullptr, text, "qova", MB_OK | MB_ICONERROR);
    shell_.EndProgram(1);
    return;
  }
  CreateTabs();
  CreateControls(notice.text);
  panel_.Create(
      hwnd(), static_cast<HFONT>(font_.get()), [this](const editor::Twips& at) { return Pixels(at); },
      [this](const editor::Twips& at) { return PagePixels(at); }, [this] { Refresh(); });
  // The tab control beneath every control, and last in the tab order: Tab
  // goes through the page, Save, then the tabs.
  ::SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  FitWindow();
  ShowPage(editor::Page::kMain);

  model_.ListMonitors(windows_.Monitors());
  model_.Load(record);
  Refresh();

  ::ShowWindow(hwnd(), SW_SHOWNORMAL);
  ::SetForegroundWindow(hwnd());
  ::UpdateWindow(hwnd());
}

UniqueGdi EditorWindow::FittingControlFont() const {
  // Where the face that stands in for MS Sans Serif is wider (Wine without
  // its own fonts), the labels and check boxes would not fit the room the
  // design gives them; the font is made smaller until they do.
  const LONG client_width = Pixels(editor::kPageRoom).right;
  const int box = ::GetSystemMetrics(SM_CXMENUCHECK) + 4;
  int pixels = ::MulDiv(kControlPoints, dpi_y_, 72);
  const ScreenDc screen;
  HDC dc = screen.get();
  for (;;) {
    UniqueGdi font(MakeFont(kControlFont, pixels));
    HGDIOBJ old = ::SelectObject(dc, font.get());
    int fitting = pixels;
    auto fit = [&](const char* text, LONG room) {
      SIZE size{};
      const int length = static_cast<int>(std::strlen(text));
      if (room > 0 && ::GetTextExtentPoint32A(dc, text, length, &size) && size.cx > room)
        fitting = std::min(fitting, static_cast<int>(pixels * room / size.cx));
    };
    for (const editor::ControlDesign& d : editor::kDesign) {
      if (d.label.caption) {
        const RECT r = Pixels(editor::LabelInPage(d));
        fit(d.label.caption, r.right - r.left);
      }
      if (d.kind == Kind::kCheckBox) {
        const RECT r = Pixels(editor::InPage(d));
        fit(d.caption, std::min(r.right, client_width) - r.left - box);
      }
    }
    ::SelectObject(dc, old);
    if (fitting >= pixels || pixels <= kSmallestPixels) return font;
    pixels = std::max(fitting, kSmallestPixels);
  }
}

void EditorWindow::CreateTabs() {
  const RECT room = Pixels(editor::kPageRoom);
  tabs_ = ::CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_GROUP, 0,
                            0, room.right, room.bottom, hwnd(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(editor::kTabsId)), instance_, nullptr);
  if (!tabs_) return;
  ::SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  for (int i = 0; i < editor::kPageCount; ++i) {
    std::wstring text = Wide(editor::kPageNames[static_cast<std::size_t>(i)]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    ::SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  // A tab control around a page's room, its header's height its font's.
  RECT outer = room;
  ::SendMessageW(tabs_, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&outer));
  const int margin_x = ::MulDiv(editor::kPagesMargin, dpi_x_, editor::kTwipsPerInch);
  const int margin_y = ::MulDiv(editor::kPagesMargin, dpi_y_, editor::kTwipsPerInch);
  page_origin_ = {margin_x - outer.left, margin_y - outer.top};
  pages_at_ = {margin_x, margin_y, margin_x + outer.right - outer.left, margin_y + outer.bottom - outer.top};
  // The tab control is its header alone, and the pages are the window's own
  // ground: with a visual style the tab control paints its pages in a colour
  // of the style's, lighter than the window's, in which the labels and check
  // boxes painted in the window's colour would stand as grey patches.
  ::SetWindowPos(tabs_, nullptr, pages_at_.left, pages_at_.top, pages_at_.right - pages_at_.left,
                 page_origin_.y - pages_at_.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void EditorWindow::FitWindow() {
  const RECT save = SavePlace();
  const int margin_x = ::MulDiv(editor::kPagesMargin, dpi_x_, editor::kTwipsPerInch);
  const int margin_y = ::MulDiv(editor::kPagesMargin, dpi_y_, editor::kTwipsPerInch);
  const SIZE size = OuterSize(pages_at_.right + margin_x, save.bottom + margin_y, kFormStyle);
  RECT at{};
  ::GetWindowRect(hwnd(), &at);
  // The system chose the place for the size the window was made at.
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  if (::GetMonitorInfoW(::MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &screen)) {
    const RECT& work = screen.rcWork;
    at.left = std::max(work.left, std::min(at.left, work.right - size.cx));
    at.top = std::max(work.top, std::min(at.top, work.bottom - size.cy));
  }
  ::SetWindowPos(hwnd(), nullptr, at.left, at.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void EditorWindow::ShowPage(editor::Page page) {
  page_ = page;
  const auto index = static_cast<WPARAM>(page);
  if (static_cast<WPARAM>(::SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)) != index)
    ::SendMessageW(tabs_, TCM_SETCURSEL, index, 0);
  HWND focus = ::GetFocus();
  bool focus_hidden = false;
  for (HWND h = ::GetWindow(hwnd(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    const auto on = editor::PageOfId(::GetDlgCtrlID(h));
    if (!on) continue;
    const bool shown = *on == page;
    if (!shown && focus && (h == focus || ::IsChild(h, focus))) focus_hidden = true;
    ::ShowWindow(h, shown ? SW_SHOWNA : SW_HIDE);
  }
  if (focus_hidden) FocusFirstOfPage();
}

void EditorWindow::FocusFirstOfPage() {
  for (HWND h = ::GetWindow(hwnd(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (editor::PageOfId(::GetDlgCtrlID(h)) != page_) continue;
    if (!(::GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) || !::IsWindowVisible(h) || !::IsWindowEnabled(h)) continue;
    ::SetFocus(h);
    // As a dialog does: a text box taken by the keyboard has its text chosen.
    if (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageW(h, EM_SETSEL, 0, -1);
    return;
  }
}

void EditorWindow::Reveal(Ctl c) {
  if (const auto page = editor::PageOf(c)) ShowPage(*page);
  ::SetFocus(Control(c));
}

void EditorWindow::CreateControls(const std::string& notice) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  constexpr DWORD kInput = kChild | WS_TABSTOP | WS_GROUP;
  auto font = [this](HWND h) { ::SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE); };

  // Creation order is tab order; the frames come last, so they lie beneath
  // the controls they hold, and the tab control beneath them all. Every
  // page's controls are the window's own, the pages not in front hidden:
  // one command handler, and Save reads them all.
  for (const editor::ControlDesign& d : editor::kDesign) {
    if (d.label.caption) {
      const RECT r = PagePixels(editor::LabelInPage(d));
      font(::CreateWindowExA(0, "STATIC", d.label.caption, kChild | SS_LEFT | SS_NOPREFIX, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, hwnd(),
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(editor::LabelId(d.ctl))), instance_,
                             nullptr));
    }
    const char* window_class = "BUTTON";
    DWORD style = kInput, ex_style = 0;
    RECT r = d.ctl == Ctl::cmdSave ? SavePlace() : PagePixels(editor::InPage(d));
    if (d.ctl == Ctl::cmdSave && !notice.empty()) {
      // The notice takes Save's place, on every page; Save moves down below it.
      const int height = ::MulDiv(notice_height_, dpi_y_, editor::kTwipsPerInch);
      // Wide: the notice may name a folder outside the system's code page.
      HWND label = ::CreateWindowExW(0, L"STATIC", Wide(notice).c_str(), kChild | SS_LEFT | SS_NOPREFIX, r.left,
                                     r.top - height, r.right - r.left, height, hwnd(),
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(editor::kNoticeId)), instance_,
                                     nullptr);
      font(label);
    }
    switch (d.kind) {
      case Kind::kFrame: style = kChild | BS_GROUPBOX; break;
      case Kind::kButton: style |= BS_PUSHBUTTON; break;
      case Kind::kCheckBox: style |= BS_AUTOCHECKBOX; break;
      case Kind::kTextBox:
        window_class = "EDIT";
        style |= ES_AUTOHSCROLL;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case Kind::kDropDown:
        window_class = "COMBOBOX";
        style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        // A drop-down's own height is set by its font; the height given here
        // is that of its open list.
        r.bottom += ::MulDiv(kListRows * 16, dpi_y_, 96);
        break;
    }
    const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(editor::ControlId(d.ctl)));
    // Text boxes in UTF-16: a folder's name may lie outside the system's
    // code page.
    HWND h = d.kind == Kind::kTextBox
                 ? ::CreateWindowExW(ex_style, L"EDIT", L"", style, r.left, r.top, r.right - r.left,
                                     r.bottom - r.top, hwnd(), id, instance_, nullptr)
                 : ::CreateWindowExA(ex_style, window_class, d.caption ? d.caption : "", style, r.left, r.top,
                                     r.right - r.left, r.bottom - r.top, hwnd(), id, instance_, nullptr);
    font(h);
    controls_[editor::Index(d.ctl)] = h;
    if (editor::TagOf(d.ctl)) ::SetWindowSubclass(h, &EditorWindow::KeyBoxProc, kKeyBoxSubclass,
                                                  reinterpret_cast<DWORD_PTR>(this));
  }
  focus_ = Control(Ctl::cmbOrientation);
}

void EditorWindow::Refresh() {
  refreshing_ = true;
  for (const editor::ControlDesign& d : editor::kDesign) {
    HWND h = Control(d.ctl);
    switch (d.kind) {
      case Kind::kTextBox:
        SetTextIfChanged(h, model_.Text(d.ctl));
        break;
      case Kind::kDropDown: {
        // The list's items as the model has them: a value it came to show,
        // or the controllers' names, which change while the editor is open.
        const auto& items = model_.Items(d.ctl);
        std::vector<std::string>& drawn = drawn_items_[editor::Index(d.ctl)];
        if (drawn != items) {
          ::SendMessageA(h, CB_RESETCONTENT, 0, 0);
          // Wide: a controller's name may lie outside the system's code page.
          for (const std::string& item : items)
            ::SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
          drawn = items;
        }
        const int index = model_.ListIndex(d.ctl);
        if (::SendMessageA(h, CB_GETCURSEL, 0, 0) != index) ::SendMessageA(h, CB_SETCURSEL, index, 0);
        break;
      }
      case Kind::kCheckBox:
        ::SendMessageA(h, BM_SETCHECK, model_.Checked(d.ctl) ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case Kind::kFrame:
      case Kind::kButton:
        break;
    }
  }
  refreshing_ = false;
  panel_.Update();
}

void EditorWindow::DevicesChanged() {
  if (hwnd()) panel_.DevicesChanged();
}

bool EditorWindow::PreTranslate(MSG& m) {
  if (panel_.PreTranslate(m)) return true;
  if (!hwnd() || (m.hwnd != hwnd() && !::IsChild(hwnd(), m.hwnd))) return false;
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
  if (m.message == WM_KEYDOWN && ctrl && (m.wParam == VK_TAB || m.wParam == VK_NEXT || m.wParam == VK_PRIOR)) {
    const bool back = m.wParam == VK_PRIOR || (m.wParam == VK_TAB && ::GetKeyState(VK_SHIFT) < 0);
    const bool on_tabs = ::GetFocus() == tabs_;
    ShowPage(editor::Turned(page_, back ? -1 : 1));
    // The keyboard goes on in the page, unless it was on the tabs.
    if (!on_tabs) FocusFirstOfPage();
    return true;
  }
  if (m.message == WM_SYSCHAR && m.wParam < 0x80) {
    // Alt and a letter of a control on a page not in front: its page first,
    // then the dialog keys find the control there.
    const auto page = editor::PageOfAccelerator(static_cast<char>(m.wParam));
    if (page && *page != page_) ShowPage(*page);
  }
  return ::IsDialogMessageA(hwnd(), &m) != FALSE;
}

// ---- frmSettings

LRESULT EditorWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (auto ctl = editor::ControlFromId(LOWORD(wp))) OnCommand(*ctl, HIWORD(wp));
      else panel_.OnCommand(LOWORD(wp), HIWORD(wp));
      panel_.Update();
      return 0;
    case WM_TIMER:
      if (panel_.OnTimer(wp)) return 0;
      break;
    case WM_NOTIFY: {
      // A tab clicked, or chosen by the arrow keys.
      const auto* note = reinterpret_cast<const NMHDR*>(lp);
      if (note->hwndFrom == tabs_ && note->code == static_cast<UINT>(TCN_SELCHANGE)) {
        const auto chosen = ::SendMessageW(tabs_, TCM_GETCURSEL, 0, 0);
        if (chosen >= 0 && chosen < editor::kPageCount) ShowPage(static_cast<editor::Page>(chosen));
        return 0;
      }
      break;
    }
    case WM_ACTIVATE:
      // A plain window gives the focus to itself; the user expects it back on
      // the control that had it.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = ::GetFocus();
        if (f && ::IsChild(hwnd(), f)) focus_ = f;
      } else if (focus_ && !HIWORD(wp)) {
        ::SetFocus(focus_);
      }
      return 0;
    case WM_CLOSE:
      // Closing the editor ends the program without writing anything.
      shell_.EndProgram(0);
      return 0;
  }
  return Default(msg, wp, lp);
}

void EditorWindow::OnCommand(Ctl ctl, int code) {
  if (refreshing_) return;
  HWND h = Control(ctl);
  switch (editor::DesignOf(ctl).kind) {
    case Kind::kTextBox:
      if (code == EN_CHANGE) model_.SetText(ctl, TextOf(h));
      break;
    case Kind::kDropDown:
      if (code == CBN_SELCHANGE) model_.SetListIndex(ctl, ::SendMessageA(h, CB_GETCURSEL, 0, 0));
      break;
    case Kind::kCheckBox:
      if (code == BN_CLICKED)
        model_.SetValue(ctl, ::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
      break;
    case Kind::kButton:
      if (code != BN_CLICKED) break;
      if (ctl == Ctl::cmdSave) Save();
      if (ctl == Ctl::cmdDefaults) model_.cmdDefaults_Click();
      if (ctl == Ctl::Command2) model_.Command2_Click();
      Refresh();
      break;
    case Kind::kFrame:
      break;
  }
}

void EditorWindow::Save() {
  const std::string bytes = model_.Save();
  // The full-screen rule may have changed the zoom; the user sees it.
  Refresh();
  ::UpdateWindow(hwnd());

  if (const auto problem = model_.SaveProblem(bytes)) {
    // The box names the control; the operator sees it, whichever page was in
    // front.
    if (const auto at = model_.SaveProblemAt(bytes)) Reveal(*at);
    const std::string text = "The settings were not saved.\n\n" + *problem;
    ShowMessage(hwnd(), text, "qova", MB_OK | MB_ICONWARNING);
    return;
  }
  if (const auto clashes = editor::Player2KeyClashes(ParseSettings(bytes))) {
    ShowPage(editor::Page::kPlayer2);
    const std::string text = *clashes + "\n\nSave these settings anyway?";
    if (ShowMessage(hwnd(), text, "qova", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return;
  }

  Failure failure;
  if (!files_.WriteAtomic(settings_path_, bytes, &failure)) {
    // Every edit stays in the window: the operator can remove the cause and
    // save again.
    const std::string text = "The settings were not saved.\n\n" + failure.Text() +
                             ".\n\nThe editor stays open with your changes; correct the cause and click Save again.";
    ShowMessage(hwnd(), text, "qova", MB_OK | MB_ICONERROR);
    return;
  }
  if (const auto startup = panel_.ApplyStartup())
    ShowMessage(hwnd(), "The settings were saved, but the cabinet's start with Windows was not changed.\n\n" +
                           startup->Text() + ".",
                "qova", MB_OK | MB_ICONWARNING);
  ::MessageBoxA(hwnd(), "Settings Saved", "Save Successful", MB_OK);
  shell_.EndProgram(0);
}

LRESULT CALLBACK EditorWindow::KeyBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<EditorWindow*>(data);
  switch (msg) {
    case WM_LBUTTONDOWN:
      self->pressed_box_ = hwnd;
      break;
    case WM_LBUTTONUP: {
      // The box handles the button first, so it has the focus and has let go
      // of the mouse before the capture window takes over.
      LRESULT r = ::DefSubclassProc(hwnd, msg, wp, lp);
      const bool clicked = self->pressed_box_ == hwnd;
      self->pressed_box_ = nullptr;
      if (clicked) {
        if (auto ctl = editor::ControlFromId(::GetDlgCtrlID(hwnd)); ctl && self->capture_.KeyBoxClick(*ctl))
          self->keypress_.Show([self](const editor::Twips& at) { return self->Pixels(at); },
                                static_cast<HFONT>(self->keypress_font_.get()));
      }
      return r;
    }
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(hwnd, &EditorWindow::KeyBoxProc, kKeyBoxSubclass);
      break;
  }
  return ::DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace qova::win32
