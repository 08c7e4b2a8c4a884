// Settings.exe: starts the qova.exe beside it in editor mode and ends.
#include <windows.h>

#include <string>

#include "platform/win32/base.h"
#include "platform/win32/handles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The qova.exe that was delivered with us, wherever we were started from;
  // a search by name alone could find another one first.
  const std::string qova = qova::win32::ProgramFolder() + "\\qova.exe";
  wchar_t command_line[] = L"qova.exe -settings";

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(qova::win32::Wide(qova).c_str(), command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
    const std::string text = "Could not start " + qova + ":\n" + qova::win32::LastErrorText() + ".";
    qova::win32::ShowMessage(nullptr, text, "Settings", MB_OK | MB_ICONERROR);
    return 1;
  }
  const qova::win32::UniqueHandle process(pi.hProcess), thread(pi.hThread);
  return 0;
}
