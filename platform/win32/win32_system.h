// The real system behind the core's ports: windows, keys, processes and
// their memory, files, the clock and message boxes. Stateless wrappers of
// system calls; the program's shell (main window, event loop, timers) is in
// win32_shell.h.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/base.h"
#include "platform/win32/handles.h"
#include "ports/ports.h"

namespace qova::win32 {

// How the wait loop waits on the game's process: the shell sleeps to its
// next timer and looks at the process, joystick changes and input.
class ProcessWaiter {
 public:
  virtual WaitResult WaitOn(HANDLE process, int milliseconds) = 0;

 protected:
  ~ProcessWaiter() = default;
};

class Win32System final : public WindowPort,
                          public KeyboardPort,
                          public ProcessPort,
                          public FilePort,
                          public ClockPort,
                          public DialogPort {
 public:
  explicit Win32System(ProcessWaiter& waiter) : waiter_(waiter) {}
  Win32System(const Win32System&) = delete;
  Win32System& operator=(const Win32System&) = delete;

  // WindowPort
  Hwnd Find(const char* window_class, const char* title) override;
  std::vector<Hwnd> FindAll(const char* window_class) override;
  bool Activate(Hwnd) override;
  void PostClose(Hwnd) override;
  bool WaitGone(Hwnd, int ms) override;
  ProcessId OwnerProcess(Hwnd) override;
  bool SetPos(Hwnd, Hwnd insert_after, int x, int y, int cx, int cy, unsigned flags) override;
  std::int32_t GetStyle(Hwnd) override;
  bool SetStyle(Hwnd, std::int32_t style) override;
  bool RemoveMenu(Hwnd) override;
  std::optional<Rect> GetRect(Hwnd) override;
  void SetCursorPos(int x, int y) override;
  ScreenSize Screen() override;

  // KeyboardPort
  KeyStates HeldKeys() override;
  void Send(int vk, bool release) override;

  // ProcessPort
  std::optional<ProcessId> Start(const std::string& executable, const std::string& command_line,
                                 const std::string& directory, Failure* failure) override;
  std::unique_ptr<ProcessMemory> OpenMemory(ProcessId) override;
  std::unique_ptr<ProcessWait> OpenWait(ProcessId) override;
  std::string ImagePath(ProcessId) override;
  bool End(ProcessId) override;
  bool ClaimFolder(const std::string& folder) override;

  // FilePort
  bool IsNormalFile(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  std::optional<std::string> ReadAll(const std::string& path) override;
  bool WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) override;

  // ClockPort
  Date Today() override;
  void SleepMs(int milliseconds) override;
  std::int64_t NowMs() override;

  // DialogPort
  void Message(const std::string& text, const std::string& title) override;
  void Notice(const std::string& text, const std::string& title, int seconds) override;

 private:
  ProcessWaiter& waiter_;
  // Held for the life of the process: this one runs the folder's game.
  UniqueHandle folder_claim_;
};

}  // namespace qova::win32
