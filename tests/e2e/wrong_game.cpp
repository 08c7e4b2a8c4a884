// A program that runs but never shows the game's window: its one window has
// another class. Put in a cabinet in place of the game, it is what a wrong
// or broken brambleton.exe looks like to qova.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = "NotTheGame";
  ::RegisterClassA(&wc);
  ::CreateWindowExA(0, "NotTheGame", "Not the game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 200, nullptr,
                    nullptr, instance, nullptr);
  MSG m;
  while (::GetMessageA(&m, nullptr, 0, 0) > 0) ::DispatchMessageA(&m);
  return 0;
}
