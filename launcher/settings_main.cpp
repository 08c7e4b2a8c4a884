// Settings.exe: starts the qova.exe beside it in editor mode and ends.
#include <windows.h>

#include <string>

namespace {

std::string OwnFolder() {
  char path[MAX_PATH * 2];
  DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

std::string ErrorText(DWORD error) {
  char* text = nullptr;
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = n ? std::string(text, n) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The qova.exe that was delivered with us, wherever we were started from;
  // a search by name alone could find another one first.
  const std::string qova = OwnFolder() + "\\qova.exe";
  char command_line[] = "qova.exe -settings";

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessA(qova.c_str(), command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    const std::string text = "Could not start " + qova + ":\n" + ErrorText(::GetLastError()) + ".";
    ::MessageBoxA(nullptr, text.c_str(), "Settings", MB_OK | MB_ICONERROR);
    return 1;
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return 0;
}
