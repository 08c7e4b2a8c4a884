// The real system behind the core's ports, and the program's event loop.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "platform/win32/dinput_joystick.h"
#include "platform/win32/handles.h"
#include "platform/win32/picture.h"
#include "ports/ports.h"

namespace qova::win32 {

std::string LastErrorText(DWORD error = ::GetLastError());

class Win32System final : public WindowPort,
                          public KeyboardPort,
                          public ProcessPort,
                          public FilePort,
                          public ClockPort,
                          public DialogPort,
                          public ShellPort {
 public:
  explicit Win32System(HINSTANCE instance);
  ~Win32System() override;
  Win32System(const Win32System&) = delete;
  Win32System& operator=(const Win32System&) = delete;

  Platform platform() { return Platform{*this, *this, *this, *this, *this, *this, *this, bezel_, joystick_}; }

  // Handlers the program wires to its core.
  std::function<void(TimerId)> on_timer;
  std::function<void(int vk)> on_main_key_down;
  std::function<void()> on_main_mouse_down;
  std::function<void(HDC, RECT)> on_main_paint;
  std::function<void()> on_show_editor;
  // A modeless window's own keyboard handling (Tab between its controls),
  // before translation; true when it used the message.
  std::function<bool(MSG&)> on_pre_dispatch;

  // Waits for the next event or due timer, then handles what is pending.
  // The loop between the start and the game's launch, and in editor mode.
  [[noreturn]] void RunIdleLoop();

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
  bool IsHeld(int vk) override;
  KeyStates HeldKeys() override;
  void Send(int vk, bool release) override;

  // ProcessPort
  std::optional<ProcessId> Start(const std::string& executable, const std::string& command_line,
                                 const std::string& directory, Failure* failure) override;
  std::unique_ptr<ProcessMemory> OpenMemory(ProcessId) override;
  std::unique_ptr<ProcessWait> OpenWait(ProcessId) override;
  std::string ImagePath(ProcessId) override;
  ProcessId ParentOf(ProcessId) override;

  // FilePort
  bool IsNormalFile(const std::string& path) override;
  std::optional<std::string> ReadAll(const std::string& path) override;
  bool WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) override;

  // ClockPort
  Date Today() override;
  void SleepMs(int milliseconds) override;

  // DialogPort
  void Message(const std::string& text, const std::string& title) override;

  // ShellPort
  void EnableTimer(TimerId, bool enabled) override;
  bool TimerEnabled(TimerId) override;
  void PumpEvents() override;
  [[noreturn]] void EndProgram(int exit_code) override;
  Hwnd MainWindow() override;
  void CoverScreen() override;
  void RaiseMainWindow() override;
  void ShowEditor() override;

  HWND main_window() const { return main_; }
  // An object besides the game's process that the wait loop looks at on
  // every pass (joystick notifications).
  void SetExtraWake(HANDLE h) { extra_wake_ = h; }
  HANDLE ExtraWake() const { return extra_wake_; }
  // Sleeps until the next timer is due, `at_most_ms` at the longest.
  void SleepUntilDue(int at_most_ms) const;
  // The message queue was just found empty: the next pump need not look.
  void NoteQueueEmpty() { queue_seen_empty_ = true; }

 private:
  struct Timer {
    bool enabled = false;
    int interval_ms = 0;
    LONGLONG due = 0;  // in performance-counter units
  };
  static LRESULT CALLBACK MainProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT HandleMain(UINT, WPARAM, LPARAM);
  LONGLONG Now() const;
  void FireDueTimers();
  DWORD MillisToNextTimer() const;

  HINSTANCE instance_;
  HWND main_ = nullptr;
  Picture bezel_;
  DInputJoystick joystick_;
  UniqueCursor blank_cursor_;
  UniqueHandle tick_timer_;
  HANDLE extra_wake_ = nullptr;
  LARGE_INTEGER qpc_freq_{};
  bool queue_seen_empty_ = false;
  // ntdll's NtDelayExecution: a sleep in 100 ns units; null if missing.
  LONG(WINAPI* delay_execution_)(BOOLEAN alertable, LARGE_INTEGER* interval) = nullptr;
  std::array<Timer, 3> timers_{};
};

}  // namespace qova::win32
