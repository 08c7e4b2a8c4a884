/*
 * Captures a single key and then closes. Show creates the window if there is none and gives it the
 * keyboard focus; Handle passes the first key that goes down to the callback and destroys the
 * window. Each captured key therefore ends one window, and the next Show builds another.
 */
#include "platform/win32/editor/keypress_window.h"

#include <utility>

namespace qova::win32 {

namespace {

constexpr const char* kKeypressClass = "QovaKeyDetector";
constexpr DWORD kKeypressStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

}  // namespace

KeypressWindow::KeypressWindow(HINSTANCE instance, std::function<void(int vk)> on_key)
    : instance_(instance), on_key_(std::move(on_key)) {}

KeypressWindow::~KeypressWindow() { Destroy(); }

// Both arguments are used only while creating the window. The label keeps using `font` without
// owning it, so the font has to outlive the window.
void KeypressWindow::Show(const std::function<RECT(const editor::Twips&)>& px, HFONT font) {
  if (!hwnd()) {
    const RECT client = px(editor::kKeypressClient);
    RECT outer{0, 0, client.right, client.bottom};
    ::AdjustWindowRectEx(&outer, kKeypressStyle, FALSE, 0);
    const Look look{kKeypressClass, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                    reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
    if (!Create(instance_, look, 0, editor::kKeypressCaption, kKeypressStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                outer.right - outer.left, outer.bottom - outer.top, nullptr))
      return;
    // A label only: nothing in the window can take the focus from it, so
    // every key reaches the window itself.
    const RECT r = px(editor::kKeypressLabel);
    HWND label = ::CreateWindowExA(0, "STATIC", editor::kKeypressText, WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX,
                                   r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd(), nullptr, instance_,
                                   nullptr);
    ::SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  ::ShowWindow(hwnd(), SW_SHOWNORMAL);
  ::BringWindowToTop(hwnd());
  ::SetForegroundWindow(hwnd());
  ::SetFocus(hwnd());
}

LRESULT KeypressWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // The first key down wins, modifiers included: pressing Alt+F4 reports Alt (VK_MENU) before F4
    // is reached. The callback runs while the window still exists, and it must leave this object
    // alive because hwnd() is read again afterwards.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Alt and F10 arrive as system keys; they are captured like any other.
      on_key_(static_cast<int>(wp));
      ::DestroyWindow(hwnd());
      return 0;
  }
  // Closing by the caption button comes through here, so the callback is not called.
  return Default(msg, wp, lp);
}

}  // namespace qova::win32
