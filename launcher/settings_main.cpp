// Settings.exe: starts the qova.exe beside it in editor mode and ends.
#include <windows.h>

#include <string>

#include "platform/win32/base.h"
#include "platform/win32/handles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The qova.exe that was delivered with us, wherever we were started from;
  // a search by name alone could find another one first.
  const std::string qova = qova::win32::ProgramFolder() + "\\qova.exe";
  std::string reason;
  const auto started = qova::win32::StartProcess({qova, "qova.exe -settings", "", 0, false, true}, &reason);
  if (!started) {
    const std::string text = "Could not start " + qova + ":\n" + reason + ".";
    qova::win32::ShowMessage(nullptr, text, "Settings", MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
