// The one window-procedure trampoline of qova's windows (the main window,
// the editor's and the input test's): a window created with its owning
// object as the creation parameter keeps it, and every later message finds
// it here.
// Null for the messages before WM_NCCREATE.
#pragma once

#include <windows.h>

namespace qova::win32 {

template <class T>
T* WindowOwner(HWND hwnd, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  return reinterpret_cast<T*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

}  // namespace qova::win32
