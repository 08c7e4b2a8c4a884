/*
 * Adds operator controls to the settings form and runs a separate input test window.
 * OperatorPanel::Create comes first: it stores the form window, font and scaling function that
 * later calls use, then lists the controllers and starts the timer that lists them again. The
 * names go into joy_items_, from which Update rewrites the combo box. The test button makes a
 * TestViewWindow over the same form, keyboard and controllers, which refreshes on its own timer
 * until it is closed. The start-up check box takes effect only in ApplyStartup.
 */
#include "platform/win32/operator_panel.h"

#include <algorithm>

#include "editor/last_run.h"
#include "platform/win32/base.h"
#include "platform/win32/window_proc.h"

namespace qova::win32 {

namespace {

using editor::Ctl;

constexpr const char* kTestClass = "QovaInputTest";
// The test follows a change within 50 ms; the controller list within a second.
constexpr UINT_PTR kTestTimer = 1;
constexpr UINT kTestIntervalMs = 10;
constexpr UINT_PTR kListTimer = 0x4C53;  // on frmSettings, beside the editor's own
constexpr UINT kListIntervalMs = 500;
constexpr int kJoyIds = 16;

// No sizing border or maximize box: the labels are placed once, in Create, and do not move with
// the window.
constexpr DWORD kTestStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// SS_NOPREFIX shows an ampersand in a key's or controller's name as it is, not as an underline.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_LEFT | SS_NOPREFIX;

// The buffer has one place more than the reported length, for the terminator. The result is cut to
// what was really copied, since the reported length may be too high.
std::string TextOf(HWND h) {
  const int n = ::GetWindowTextLengthW(h);
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = ::GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(got, 0)));
  return Utf8(s);
}

// Sets a control's text only when it differs, so nothing flickers.
void SetTextIfChanged(HWND h, const std::string& text) {
  if (h && TextOf(h) != text) ::SetWindowTextW(h, Wide(text).c_str());
}

// For a child window the menu argument carries the control id, by which GetDlgItem finds it later.
// The control does not own the font, so the font must outlive it.
HWND MakeChild(HINSTANCE instance, HWND parent, HFONT font, const char* cls, DWORD style, const RECT& r, int id,
               const std::string& text) {
  HWND h = ::CreateWindowExW(0, Wide(cls).c_str(), Wide(text).c_str(), style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                             nullptr);
  if (h) ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

}  // namespace

// ---- the input test's window

TestViewWindow::TestViewWindow(HINSTANCE instance, HWND owner, HFONT font, const editor::SettingsForm& form,
                               KeyboardPort& keyboard, ControllerListPort& controllers,
                               std::function<RECT(const editor::Twips&)> px)
    : instance_(instance),
      owner_(owner),
      font_(font),
      form_(form),
      keyboard_(keyboard),
      controllers_(controllers),
      px_(std::move(px)) {}

// DestroyWindow sends WM_NCDESTROY before it returns, so Handle clears window_ and test_ while the
// members still exist. A window closed earlier has left window_ null.
TestViewWindow::~TestViewWindow() {
  if (window_) ::DestroyWindow(window_);
}

void TestViewWindow::Create() {
  // Runs again when a closed test is reopened; registering the class a second time then fails
  // harmlessly, as the first registration still stands.
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance_;
  wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpfnWndProc = &TestViewWindow::Proc;
  wc.lpszClassName = kTestClass;
  ::RegisterClassExA(&wc);

  const RECT client = px_(editor::kTestClient);
  // The designed size is that of the client area, so caption and borders are added around it.
  RECT outer{0, 0, client.right, client.bottom};
  ::AdjustWindowRectEx(&outer, kTestStyle, FALSE, 0);
  window_ = ::CreateWindowExA(0, kTestClass, editor::kTestCaption, kTestStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              outer.right - outer.left, outer.bottom - outer.top, owner_, nullptr, instance_, this);
  if (!window_) return;
  auto label = [&](const editor::OperatorControl& c) {
    MakeChild(instance_, window_, font_, "STATIC", kLabel, px_(c.at), c.id, c.caption ? c.caption : "");
  };
  label(editor::kTestController);
  for (editor::GameFunction f : editor::kGameFunctions)
    MakeChild(instance_, window_, font_, "STATIC", kLabel, px_(editor::FunctionInWindow(f)), editor::FunctionId(f),
              editor::FunctionName(f));
  label(editor::kTestStick);
  label(editor::kTestHat);
  label(editor::kTestButtons);
  label(editor::kTestNote);
  // Tick needs test_ and the labels, so both exist by now. The first Tick fills the labels before
  // the window is shown, without waiting for the timer.
  test_ = std::make_unique<editor::InputTest>(keyboard_, controllers_, reinterpret_cast<Hwnd>(window_));
  Tick();
  ::SetTimer(window_, kTestTimer, kTestIntervalMs, nullptr);
}

// Closing the window leaves window_ null, so the next call builds a new one; one that is still
// open is only restored and brought forward.
void TestViewWindow::Show() {
  if (!window_) Create();
  if (!window_) return;
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::SetForegroundWindow(window_);
}

void TestViewWindow::SetText(int id, const std::string& text) { SetTextIfChanged(::GetDlgItem(window_, id), text); }

void TestViewWindow::Tick() {
  // The settings are taken from the form at each tick, so the test follows edits while it is open.
  const editor::InputTestView& v = test_->Tick(editor::SettingsOnScreen(form_), static_cast<std::int64_t>(::GetTickCount64()));
  SetText(editor::kTestController.id, v.controller);
  for (editor::GameFunction f : editor::kGameFunctions)
    SetText(editor::FunctionId(f), editor::FunctionText(f, editor::StateOf(v.functions, f)));
  SetText(editor::kTestStick.id, v.stick);
  SetText(editor::kTestHat.id, v.hat);
  SetText(editor::kTestButtons.id, v.buttons);
}

LRESULT CALLBACK TestViewWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = WindowOwner<TestViewWindow>(hwnd, msg, lp);
  // While CreateWindowExA is still running, window_ is null, and those early messages get the
  // default handling.
  if (self && self->window_ == hwnd) return self->Handle(msg, wp, lp);
  return ::DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT TestViewWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (wp == kTestTimer) Tick();
      return 0;
    // Bit 29 of lp is set while Alt is held. Alt+F4 therefore leaves the switch and reaches
    // DefWindowProcA, which closes the window, while F10 alone ends here.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      // Alt and F10 are keys under test here, not the way into a menu; Alt+F4
      // still closes the window.
      if (msg == WM_SYSKEYDOWN && wp == VK_F4 && (lp & (1 << 29))) break;
      return 0;
    case WM_NCDESTROY: {
      // The last message a window gets. The handle is kept aside because window_ is cleared first,
      // yet the default handling still needs it.
      HWND gone = window_;
      window_ = nullptr;
      // The controller is given up with the window it was opened for.
      test_.reset();
      return ::DefWindowProcA(gone, msg, wp, lp);
    }
  }
  return ::DefWindowProcA(window_, msg, wp, lp);
}

// ---- frmSettings' own controls

OperatorPanel::OperatorPanel(HINSTANCE instance, const editor::SettingsForm& form, KeyboardPort& keyboard,
                             KeyNamePort& names, ControllerListPort& controllers, StartupPort& startup,
                             FilePort& files, std::string log_path)
    : instance_(instance),
      form_(form),
      keyboard_(keyboard),
      names_(names),
      controllers_(controllers),
      startup_(startup),
      files_(files),
      log_path_(std::move(log_path)) {}

OperatorPanel::~OperatorPanel() = default;

void OperatorPanel::Create(HWND form, HFONT font, std::function<RECT(const editor::Twips&)> px) {
  form_window_ = form;
  font_ = font;
  px_ = std::move(px);
  // Above the frames they lie in, so no frame paints over them.
  auto on_top = [](HWND h) { ::SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); };
  for (Ctl box : editor::kKeyBoxes)
    on_top(MakeChild(instance_, form, font, "STATIC", kLabel | SS_ENDELLIPSIS, px_(editor::KeyNameInWindow(box)),
                     editor::KeyNameId(box), ""));

  // In the tab order after the dip switches, before Save.
  HWND after = ::GetDlgItem(form, editor::ControlId(Ctl::chkCocktail));
  constexpr DWORD kInput = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_GROUP;
  HWND startup = MakeChild(instance_, form, font, "BUTTON", kInput | BS_AUTOCHECKBOX, px_(editor::kStartup.at),
                           editor::kStartup.id, editor::kStartup.caption);
  HWND test = MakeChild(instance_, form, font, "BUTTON", kInput | BS_PUSHBUTTON, px_(editor::kOpenTest.at),
                        editor::kOpenTest.id, editor::kOpenTest.caption);
  for (HWND h : {startup, test}) {
    ::SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Tab order follows the window order, so the next control goes behind this one: cocktail box,
    // start-up box, test button. Without this step the button would come before the start-up box.
    after = h;
  }
  ::SendMessageW(startup, BM_SETCHECK, startup_.Present() ? BST_CHECKED : BST_UNCHECKED, 0);
  on_top(MakeChild(instance_, form, font, "STATIC", kLabel, px_(editor::kLastRun.at), editor::kLastRun.id,
                   editor::LastRunLine(files_.ReadAll(log_path_))));

  // Fills in the names at once instead of after the first interval, and through Update also the
  // key labels.
  ListControllers();
  ::SetTimer(form, kListTimer, kListIntervalMs, nullptr);
}

void OperatorPanel::Update() {
  if (!form_window_) return;
  for (Ctl box : editor::kKeyBoxes)
    SetTextIfChanged(Item(editor::KeyNameId(box)), editor::KeyLabel(form_.Text(box), names_));
  // The model may have refilled the list with bare numbers.
  HWND list = Item(editor::ControlId(Ctl::cmbJoyId));
  // joy_items_ is empty until ListControllers has run; until then the list is left alone.
  if (static_cast<int>(joy_items_.size()) != kJoyIds || !list) return;
  // Deleting the selected entry clears the selection, so its index is kept and set again below.
  // The index stays right because a deleted entry is replaced at the same place.
  const LRESULT selected = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  bool changed = false;
  // Entry 0 is not a controller number and is never touched. Entry 1 takes joy_items_[0], entry 16
  // takes joy_items_[15], and a shorter list ends the loop early.
  for (int n = 1; n <= kJoyIds && n < ::SendMessageW(list, CB_GETCOUNT, 0, 0); ++n) {
    wchar_t shown[256] = {};
    // Only text that fits the buffer with its terminator is read; a longer entry compares as empty
    // and is replaced.
    if (::SendMessageW(list, CB_GETLBTEXTLEN, n, 0) < 255) ::SendMessageW(list, CB_GETLBTEXT, n, reinterpret_cast<LPARAM>(shown));
    const std::wstring wanted = Wide(joy_items_[static_cast<std::size_t>(n - 1)]);
    if (wanted == shown) continue;
    ::SendMessageW(list, CB_DELETESTRING, n, 0);
    ::SendMessageW(list, CB_INSERTSTRING, n, reinterpret_cast<LPARAM>(wanted.c_str()));
    changed = true;
  }
  if (changed) ::SendMessageW(list, CB_SETCURSEL, selected, 0);
}

void OperatorPanel::ListControllers() {
  const std::vector<ControllerEntry> attached = controllers_.ListNamed();
  joy_items_.clear();
  // Always makes sixteen items, numbered by place in the list. With two controllers attached, 1
  // and 2 get product names and 3 to 16 get none.
  for (int n = 1; n <= kJoyIds; ++n)
    joy_items_.push_back(editor::JoyIdItem(
        n, static_cast<std::size_t>(n) <= attached.size() ? std::optional(attached[static_cast<std::size_t>(n - 1)].product)
                                                          : std::nullopt));
  Update();
}

bool OperatorPanel::OnCommand(int id, int code) {
  if (id == editor::kOpenTest.id) {
    // Other notifications from the button are claimed but do nothing. The test window object is
    // made at the first click and reused afterwards.
    if (code == BN_CLICKED) {
      if (!test_view_)
        test_view_ = std::make_unique<TestViewWindow>(instance_, form_window_, font_, form_, keyboard_, controllers_, px_);
      test_view_->Show();
    }
    return true;
  }
  // The check box flips itself, so its clicks need no work here.
  return id == editor::kStartup.id;
}

bool OperatorPanel::OnTimer(UINT_PTR id) {
  // Other timers on the same form are left to the caller.
  if (id != kListTimer) return false;
  ListControllers();
  return true;
}

std::optional<Failure> OperatorPanel::ApplyStartup() {
  HWND box = Item(editor::kStartup.id);
  if (!box) return std::nullopt;
  Failure failure;
  // The box is read now, so ticking it changes nothing in startup_ before this call.
  const bool wanted = ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // No value means success; otherwise the caller gets the failure filled in by whichever of the
  // two calls was made.
  if (wanted ? startup_.Add(&failure) : startup_.Remove(&failure)) return std::nullopt;
  return failure;
}

}  // namespace qova::win32
