/*
 * Ties a native window to its C++ object through two links, the window's user data and hwnd_:
 * Create passes the object along, Proc sets both links at WM_NCCREATE, and Destroy or WM_NCDESTROY
 * cuts them.
 */
#include "platform/win32/window.h"

namespace qova::win32 {

void Window::Destroy() {
  if (!hwnd_) return;
  // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns; with both links cut first,
  // Proc passes them to DefWindowProcA, and neither Handle nor Gone runs.
  HWND h = hwnd_;
  ::SetWindowLongPtrA(h, GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  ::DestroyWindow(h);
}

HWND Window::Create(HINSTANCE instance, const Look& look, DWORD ex_style, const char* caption, DWORD style, int x,
                    int y, int width, int height, HWND owner) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Window::Proc;
  wc.hInstance = instance;
  wc.hCursor = look.cursor;
  wc.hbrBackground = look.background;
  wc.lpszClassName = look.class_name;
  // A second window of the class finds it registered already.
  if (!::RegisterClassExA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  // hwnd_ is set from WM_NCCREATE on, so the first messages reach Handle too.
  return ::CreateWindowExA(ex_style, look.class_name, caption, style, x, y, width, height, owner, nullptr, instance,
                           this);
}

LRESULT CALLBACK Window::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Messages ahead of WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet.
  if (!self || self->hwnd_ != hwnd) return ::DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    // Nothing after this call touches self, and hwnd_ is already null, so a Destroy from within
    // Gone does nothing.
    self->Gone();
    return ::DefWindowProcA(hwnd, msg, wp, lp);
  }
  return self->Handle(msg, wp, lp);
}

}  // namespace qova::win32
