// The base of qova's own windows (the main window, the editor's, the key
// capture's, the input test's): it registers the window class and holds the
// one static window procedure, which finds the object a window was created
// for and hands it every message from WM_NCCREATE to WM_NCDESTROY.
#pragma once

#include <windows.h>

namespace qova::win32 {

class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Null until Create, and again once the window is gone.
  HWND hwnd() const { return hwnd_; }

 protected:
  // How the class's windows look before they paint.
  struct Look {
    const char* class_name;
    HCURSOR cursor;
    HBRUSH background;
  };

  Window() = default;
  // Destroys the window if it is still there; its messages no longer reach
  // the object, which is half gone by then.
  virtual ~Window() { Destroy(); }

  // Registers the class on first use and creates the window for this
  // object; `width` and `height` are its outer size. Null on failure, with
  // the reason in GetLastError.
  HWND Create(HINSTANCE instance, const Look& look, DWORD ex_style, const char* caption, DWORD style, int x, int y,
              int width, int height, HWND owner);

  // Destroys the window now, if it is there, without a message reaching the
  // object; for an owner whose members must outlive its window.
  void Destroy();

  // Every message of the window; what it does not take goes to Default.
  virtual LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) = 0;
  LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcA(hwnd_, msg, wp, lp); }
  // The window is being destroyed (WM_NCDESTROY); hwnd() is already null.
  virtual void Gone() {}

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);

  HWND hwnd_ = nullptr;
};

}  // namespace qova::win32
