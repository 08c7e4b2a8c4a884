/*
 * Runs a live input test in a window owned by the settings form. Show builds the window when none
 * exists, otherwise it only raises it. While the window lives, a timer takes the form's current
 * settings, hands them to the test object and writes the resulting view into static labels. The
 * labels are found by control id, not by stored handles, so Open has to create every id that Tick
 * writes.
 */
#include "platform/win32/editor/input_test_window.h"

#include <utility>

#include "editor/setup_design.h"
#include "platform/win32/editor/controls.h"

namespace qova::win32 {

namespace {

constexpr const char* kTestClass = "QovaInputTest";
// The test follows a change within 50 ms.
constexpr UINT_PTR kTestTimer = 1;
// Windows timers are coarse, roughly 10 to 16 ms. Even at 16 ms, three ticks (48 ms) fit into the
// 50 ms above.
constexpr UINT kTestIntervalMs = 10;

constexpr DWORD kTestStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

InputTestWindow::InputTestWindow(HINSTANCE instance, HWND owner, HFONT font, const editor::SettingsForm& form,
                                 KeyboardPort& keyboard, JoystickPort& joystick, ClockPort& clock,
                                 std::function<RECT(const editor::Twips&)> px)
    : instance_(instance),
      owner_(owner),
      font_(font),
      form_(form),
      keyboard_(keyboard),
      joystick_(joystick),
      clock_(clock),
      px_(std::move(px)) {}

// Done here because once this destructor's body ends, virtual calls no longer reach this class's
// Handle and Gone.
InputTestWindow::~InputTestWindow() { Destroy(); }

void InputTestWindow::Open() {
  const RECT client = px_(editor::kTestClient);
  // Right and bottom serve as width and height, so the design rectangle has to start at 0,0. The
  // adjusted rectangle does not: with a 3-pixel frame, 0..300 becomes -3..303, hence the
  // subtraction below for a width of 306.
  RECT outer{0, 0, client.right, client.bottom};
  ::AdjustWindowRectEx(&outer, kTestStyle, FALSE, 0);
  const Look look{kTestClass, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                  reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
  HWND window = Create(instance_, look, 0, editor::kTestCaption, kTestStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                       outer.right - outer.left, outer.bottom - outer.top, owner_);
  if (!window) return;
  auto label = [&](const editor::SetupControl& c) {
    MakeChild(instance_, window, font_, "STATIC", kLabelStyle, px_(c.at), c.id, c.caption ? c.caption : "");
  };
  label(editor::kTestController);
  for (editor::GameFunction f : editor::kGameFunctions)
    MakeChild(instance_, window, font_, "STATIC", kLabelStyle, px_(editor::FunctionInWindow(f)),
              editor::FunctionId(f), editor::FunctionName(f));
  label(editor::kTestController2);
  for (editor::GameFunction f : editor::kGameFunctions)
    if (editor::IsMove(f))
      MakeChild(instance_, window, font_, "STATIC", kLabelStyle, px_(editor::Player2FunctionInWindow(f)),
                editor::Player2FunctionId(f), "");
  label(editor::kTestStick);
  label(editor::kTestHat);
  label(editor::kTestButtons);
  label(editor::kTestNote);
  // The labels come first because Tick writes to them, and the test object comes before Tick
  // because Tick dereferences it. This direct call fills the labels before Show makes the window
  // visible.
  test_ = std::make_unique<editor::InputTest>(keyboard_, joystick_, clock_, reinterpret_cast<Hwnd>(window));
  Tick();
  ::SetTimer(window, kTestTimer, kTestIntervalMs, nullptr);
}

void InputTestWindow::Show() {
  if (!hwnd()) Open();
  // Creation can fail. Nothing is kept then, so the next Show tries again.
  if (!hwnd()) return;
  ::ShowWindow(hwnd(), SW_SHOWNORMAL);
  ::SetForegroundWindow(hwnd());
}

void InputTestWindow::SetText(int id, const std::string& text) { SetTextIfChanged(::GetDlgItem(hwnd(), id), text); }

// Changes the size alone. Position, stacking order and activation stay, so ticking cocktail mode
// on the form does not take the focus away from it.
void InputTestWindow::Fit(bool cocktail) {
  cocktail_ = cocktail;
  const RECT client = px_(cocktail ? editor::kTestCocktailClient : editor::kTestClient);
  RECT outer{0, 0, client.right, client.bottom};
  ::AdjustWindowRectEx(&outer, kTestStyle, FALSE, 0);
  ::SetWindowPos(hwnd(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InputTestWindow::Tick() {
  // The settings are read from the form on every tick, so an edit counts at once, saved or not.
  const editor::InputTestView& v = test_->Tick(editor::SettingsOnScreen(form_));
  if (v.cocktail != cocktail_) Fit(v.cocktail);
  SetText(editor::kTestController.id, v.controller);
  for (editor::GameFunction f : editor::kGameFunctions)
    SetText(editor::FunctionId(f), editor::FunctionText(f, editor::StateOf(v.functions, f), v.cocktail));
  SetText(editor::kTestController2.id, v.controller2);
  // Only the movement functions have a label for player 2. Outside cocktail mode they get an empty
  // text, so no old state stays behind.
  for (editor::GameFunction f : editor::kGameFunctions)
    if (editor::IsMove(f))
      SetText(editor::Player2FunctionId(f),
              v.cocktail ? editor::Player2Text(f, v.player2[static_cast<std::size_t>(f)]) : std::string());
  SetText(editor::kTestStick.id, v.stick);
  SetText(editor::kTestHat.id, v.hat);
  SetText(editor::kTestButtons.id, v.buttons);
}

LRESULT InputTestWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      // Gone may already have dropped the test object, and Tick must not run without it.
      if (wp == kTestTimer && test_) Tick();
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      // Alt and F10 are keys under test here, not the way into a menu; Alt+F4
      // still closes the window.
      if (msg == WM_SYSKEYDOWN && wp == VK_F4 && (lp & (1 << 29))) break;
      // Stopping here keeps the default handling from entering menu mode. Bit 29 of lp, tested
      // above, is set while Alt is held, so only F4 with Alt goes on to Default.
      return 0;
  }
  return Default(msg, wp, lp);
}

// The controller is given up with the window it was opened for.
void InputTestWindow::Gone() { test_.reset(); }

}  // namespace qova::win32
