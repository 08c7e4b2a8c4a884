// qova.exe: the cabinet front end.
#include <windows.h>

#include <exception>
#include <string>

#include "control/app.h"
#include "platform/win32/editor_window.h"
#include "platform/win32/win32_system.h"

namespace {

// The crash path has no object to reach; it only needs the shell windows
// that start-up hid, so that the desktop is never left without its taskbar.
qova::App* g_app_for_crash = nullptr;

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  if (g_app_for_crash) g_app_for_crash->RestoreTaskbar();
  char text[160];
  wsprintfA(text, "qova stopped: unexpected fault 0x%08lX at %p.", info->ExceptionRecord->ExceptionCode,
            info->ExceptionRecord->ExceptionAddress);
  ::MessageBoxA(nullptr, text, "qova", MB_OK | MB_ICONERROR);
  ::ExitProcess(3);
}

std::string ProgramFolder() {
  char path[MAX_PATH * 2];
  DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int) {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  ::timeBeginPeriod(1);
  qova::win32::Win32System system(instance);
  qova::App app(system.platform(), ProgramFolder());
  g_app_for_crash = &app;
  ::SetUnhandledExceptionFilter(OnCrash);
  system.on_timer = [&app](qova::TimerId id) { app.OnTimer(id); };
  system.on_main_key_down = [&app](int vk) { app.KeyDown(vk); };
  system.on_main_mouse_down = [&app] { app.BringGameToTop(); };
  qova::win32::EditorWindow editor(instance, system, system, ProgramFolder() + qova::kSettingsFile);
  system.on_show_editor = [&editor, &app] { editor.Show(app.settings()); };
  system.on_pre_dispatch = [&editor](MSG& m) { return editor.PreTranslate(m); };
  try {
    app.Load(arguments ? arguments : "");
    system.RunIdleLoop();
  } catch (const std::exception& e) {
    app.Fatal({"qova stopped", e.what()});
  }
}
