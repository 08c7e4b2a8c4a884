// The program's shell: the main window and its loop (the window thread),
// the tick's thread with the poll and spin timers and the controllers'
// changes, and the wait on the game. Everything else the core asks of the
// system is in win32_system.h.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "control/tick_link.h"
#include "platform/win32/dinput_joystick.h"
#include "platform/win32/handles.h"
#include "platform/win32/picture.h"
#include "platform/win32/service_screen.h"
#include "platform/win32/watcher.h"
#include "platform/win32/window.h"
#include "ports/ports.h"

namespace qova::win32 {

class Win32Shell final : public ShellPort, public TickPort, private Window {
 public:
  // The controller's failing calls go to `log`.
  Win32Shell(HINSTANCE instance, LogPort& log);
  ~Win32Shell() override;
  Win32Shell(const Win32Shell&) = delete;
  Win32Shell& operator=(const Win32Shell&) = delete;

  // The bezel on the main window, and the controller whose changes the
  // loop dispatches.
  PicturePort& pictures() { return bezel_; }
  ServiceScreenPort& service_screen() { return service_; }
  JoystickPort& joystick() { return joystick_; }

  // Handlers the program wires to its core.
  std::function<void(int vk)> on_main_key_down;
  std::function<void()> on_main_mouse_down;
  std::function<void()> on_show_editor;
  // The main window is asked to close (Alt+F4 on it).
  std::function<void()> on_close;
  // The system told of a device plugged in or pulled out; called from the
  // loop once the messages are handled, never from inside one.
  std::function<void()> on_devices_changed;
  // A modeless window's own keyboard handling (Tab between its controls),
  // before translation; true when it used the message.
  std::function<bool(MSG&)> on_pre_dispatch;

  // ShellPort
  void EnableTimer(TimerId, bool enabled) override;
  int Run(LoopHandlers& handlers) override;
  bool WatchGame(GameProcess& game) override;
  void EndProgram(int exit_code) override;
  Hwnd MainWindow() override;
  void CoverScreen(const Rect& screen) override;
  void RaiseMainWindow() override;
  void ShowEditor() override;
  void GuardDesktop(const std::vector<AccessFlags>& put_back) override;

  // TickPort: the tick's thread starts with the first of its timers.
  void Order(const std::function<void()>& order) override { link_.Order(order); }
  void Tell(std::function<void()> news) override { link_.Tell(std::move(news)); }
  void RunNews() override { link_.RunNews(); }

 private:
  struct Timer {
    bool enabled = false;
    int interval_ms = 0;
    LONGLONG due = 0;  // in performance-counter units
  };
  // The main window's messages.
  LRESULT Handle(UINT, WPARAM, LPARAM) override;
  LONGLONG Now() const;
  // One pass of the loop: waits for the next event, the next due timer or
  // the game's end, then hands on what is pending.
  void Pass();
  // Every pending window message (the handlers ignore input once the end is
  // asked for), joystick change and due timer tick, the last two only while
  // no end has been asked for.
  void Dispatch();
  // Once the end is asked for: its steps that are due, and the shell's own
  // end after the last.
  void EndStep();
  // The shell's own end, once the core's is over (the desktop is back, the
  // scores are saved): the watcher let go, the lock time-out put back.
  void Finished(int exit_code);
  // The timers of one thread: the window thread's start timer, or the
  // tick's thread's poll and spin timers (`ticks`).
  void FireDueTimers(bool ticks);
  DWORD MillisToNextTimer(bool ticks) const;
  // Sleeps until the next of the thread's timers is due, `at_most_ms` at the
  // longest.
  void SleepUntilDue(int at_most_ms, bool ticks) const;
  // The tick's thread: started with its first timer, ended with the loop.
  void StartTicks();
  void StopTicks();
  void TickLoop();
  bool Ending() const { return handlers_ && handlers_->EndRequested(); }

  HINSTANCE instance_;
  LogPort& log_;
  Picture bezel_;
  ServiceScreen service_;
  DInputJoystick joystick_;
  DesktopGuard guard_;
  UniqueCursor blank_cursor_;
  // The game's process while the loop waits on it; the core's GameProcess
  // owns the handle.
  HANDLE game_ = nullptr;
  LoopHandlers* handlers_ = nullptr;
  std::optional<int> quit_;       // EndProgram's code, until the loop takes it
  std::optional<int> exit_code_;  // once the end has run, the shell's part too
  // The system's foreground lock time-out before the run lifted it.
  std::optional<UINT> foreground_lock_ms_;
  // The main window's registration for news of game controllers' HID
  // interfaces arriving and leaving.
  UniqueDevNotify device_news_;
  // The joystick port's count of the system's device news when the loop
  // last passed it on.
  std::uint64_t device_changes_seen_ = 0;
  // The joystick's change event, which wakes the loop whatever the timers say.
  HANDLE joystick_change_ = nullptr;
  LARGE_INTEGER qpc_freq_{};
  // ntdll's NtDelayExecution: a sleep in 100 ns units; null if missing.
  LONG(WINAPI* delay_execution_)(BOOLEAN alertable, LARGE_INTEGER* interval) = nullptr;
  // kStart is the window thread's; kWFExit and kSpin the tick's thread's
  // (set by orders once it runs).
  std::array<Timer, 3> timers_{};

  // Auto-reset: an order waits for the tick's thread; news waits for the
  // window thread.
  UniqueHandle orders_waiting_, news_waiting_;
  TickLink link_;
  std::thread tick_thread_;
  std::atomic<bool> ticks_quit_{false};
  // Set by the window thread as it starts the tick's thread, which from
  // then on dispatches the controllers' changes.
  bool ticks_started_ = false;
};

}  // namespace qova::win32
