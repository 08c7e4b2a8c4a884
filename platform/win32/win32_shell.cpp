#include "platform/win32/win32_shell.h"

#include <utility>
#include <vector>

#include <dbt.h>

#include "joystick/presence.h"
#include "platform/win32/base.h"
#include "settings/run_log.h"

namespace qova::win32 {

namespace {

constexpr const char* kMainClass = "QovaMain";

std::size_t Index(TimerId id) { return static_cast<std::size_t>(id); }

int DefaultInterval(TimerId id) { return id == TimerId::kStart ? 500 : 1; }

constexpr LONGLONG kMaxLateTicks = 3;

// The system counts a window whose thread has not looked at its queue for
// 5 s as not responding (IsHungAppWindow): it passes its broadcasts by (a
// display change among them) and may replace it with a ghost. The look the
// loop spares while its queue is empty is never spared for longer than this.
constexpr LONGLONG kQueueLookAtLeastEveryMs = 100;

// The HID device interface class (GUID_DEVINTERFACE_HID), which every game
// controller DirectInput lists has.
constexpr GUID kHidInterface = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Whether a WM_DEVICECHANGE tells of a device plugged in or pulled out: the
// broadcast that the system's device tree changed, or a registered device
// interface arriving or gone. Volumes and the like are no controller.
bool IsDeviceNews(WPARAM wp, LPARAM lp) {
  if (wp == DBT_DEVNODES_CHANGED) return true;
  if (wp != DBT_DEVICEARRIVAL && wp != DBT_DEVICEREMOVECOMPLETE) return false;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lp);
  return header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
}

}  // namespace

Win32Shell::Win32Shell(HINSTANCE instance, LogPort& log)
    : instance_(instance), log_(log), joystick_(instance, [this](HANDLE change) { joystick_change_ = change; }, &log) {
  ::QueryPerformanceFrequency(&qpc_freq_);
  if (FARPROC delay = ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtDelayExecution"))
    delay_execution_ = reinterpret_cast<decltype(delay_execution_)>(reinterpret_cast<void (*)()>(delay));
  for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin})
    timers_[Index(id)].interval_ms = DefaultInterval(id);

  // A pointer that leaves every pixel unchanged: AND mask all ones, XOR all zeros.
  std::vector<BYTE> and_mask(64 * 64 / 8, 0xFF), xor_mask(64 * 64 / 8, 0x00);
  blank_cursor_.reset(::CreateCursor(instance_, 0, 0, 64, 64, and_mask.data(), xor_mask.data()));

  // Ordinary window timers cannot tick faster than about 10 ms; a periodic
  // high-resolution waitable timer wakes the loop every millisecond instead.
  constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  tick_timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS));
  if (!tick_timer_) tick_timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
  LARGE_INTEGER due;
  due.QuadPart = -10000;  // 1 ms from now, in 100 ns units
  if (tick_timer_) ::SetWaitableTimer(tick_timer_.get(), &due, 1, nullptr, nullptr, FALSE);

  // Design size: a client area of 945 x 450 twips.
  int dpi_x = 96, dpi_y = 96;
  if (ScreenDc screen; screen) {
    dpi_x = ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    dpi_y = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
  }
  RECT r{0, 0, ::MulDiv(945, dpi_x, 1440), ::MulDiv(450, dpi_y, 1440)};
  ::AdjustWindowRectEx(&r, WS_POPUP, FALSE, 0);
  Create(instance_, {kMainClass, blank_cursor_.get(), static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))}, 0, "Form1",
         WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr);
  bezel_.SetWindow(hwnd());
  // The service menu's window, over the game and above this one, drawn by
  // this thread whichever thread hands it the view.
  if (hwnd() && !service_.Open(instance_, hwnd(), blank_cursor_.get()))
    log_.Write(runlog::Event(runlog::kDisplay, "the service menu's window could not be made: " + LastErrorText()));

  // Plugging is told to the main window, a top-level one as broadcasts need
  // (the system sends DBT_DEVNODES_CHANGED to every top-level window); a
  // controller's HID interface arriving or leaving comes once registered for.
  if (hwnd()) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kHidInterface;
    device_news_.reset(::RegisterDeviceNotificationA(hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
    if (!device_news_)
      log_.Write(runlog::Event(runlog::kController, "RegisterDeviceNotification failed: " + LastErrorText() +
                                                        "; a controller plugged in is found by the look every " +
                                                        std::to_string(kJoyLookIntervalMs) + " ms"));
  }
}

Win32Shell::~Win32Shell() {
  device_news_.reset();
  Destroy();
}

LRESULT Win32Shell::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
      if (on_main_key_down) on_main_key_down(static_cast<int>(wp));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (on_main_mouse_down) on_main_mouse_down();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(hwnd(), &ps);
      bezel_.Paint(dc, ps.rcPaint);
      ::EndPaint(hwnd(), &ps);
      return 0;
    }
    case Picture::kPreparedMessage:
      // The bezel's scaler has a picture ready: the loop, woken, passes
      // the core, which shows it.
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_DEVICECHANGE:
      // Sent by the system, so it may arrive inside any look at the queue,
      // a modal box's included: only counted here. The looks run from the
      // loop's ticks, and the loop passes the news on (Dispatch).
      if (IsDeviceNews(wp, lp)) joystick_.TellDeviceChange();
      return TRUE;
    case WM_CLOSE:
      if (on_close) on_close();
      else EndProgram(0);
      return 0;
    case WM_DISPLAYCHANGE:
      if (handlers_) handlers_->OnDisplayChanged();
      return 0;
    case WM_QUERYENDSESSION:
      return !handlers_ || handlers_->OnQueryEndSession() ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (!handlers_) return 0;
      handlers_->OnEndSession(wp != FALSE);
      // The system may end the process as soon as this returns: the end's
      // remaining steps run here, one look a millisecond, on the session's
      // short waits, and nothing is dispatched meanwhile. From a box of the
      // end, the step under way is left to it; its exit code is known.
      if (wp && Ending()) {
        while (!exit_code_) {
          EndStep();
          if (!exit_code_) ::Sleep(1);
        }
      }
      return 0;
  }
  return Default(msg, wp, lp);
}

// ---- timers

LONGLONG Win32Shell::Now() const {
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return t.QuadPart;
}

void Win32Shell::EnableTimer(TimerId id, bool enabled) {
  Timer& t = timers_[Index(id)];
  if (enabled && !t.enabled) t.due = Now() + qpc_freq_.QuadPart * t.interval_ms / 1000;
  t.enabled = enabled;
}

void Win32Shell::FireDueTimers() {
  for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin}) {
    Timer& t = timers_[Index(id)];
    if (!t.enabled) continue;
    LONGLONG now = Now();
    if (now < t.due) continue;
    // One tick per due timer per pump. A tick that came late keeps the
    // timer's beat, so the next one follows at once and a slow pass costs
    // no tick; a loop that fell further behind than a few ticks skips them,
    // as window timers do.
    LONGLONG period = qpc_freq_.QuadPart * t.interval_ms / 1000;
    t.due += period;
    if (t.due <= now - kMaxLateTicks * period) t.due = now + period;
    if (Ending()) return;
    handlers_->OnTimer(id);
  }
}

DWORD Win32Shell::MillisToNextTimer() const {
  LONGLONG now = Now(), best = -1;
  for (const Timer& t : timers_)
    if (t.enabled && (best < 0 || t.due < best)) best = t.due;
  if (best < 0) return INFINITE;
  if (best <= now) return 0;
  return static_cast<DWORD>((best - now) * 1000 / qpc_freq_.QuadPart + 1);
}

void Win32Shell::SleepUntilDue(int at_most_ms) const {
  LONGLONG now = Now();
  LONGLONG until = now + qpc_freq_.QuadPart * at_most_ms / 1000;
  for (const Timer& t : timers_)
    if (t.enabled && t.due < until) until = t.due;
  if (until <= now) return;
  if (!delay_execution_) {
    ::Sleep(static_cast<DWORD>((until - now) * 1000 / qpc_freq_.QuadPart));
    return;
  }
  LARGE_INTEGER relative;
  relative.QuadPart = -((until - now) * 10000000 / qpc_freq_.QuadPart);  // negative: relative, 100 ns units
  delay_execution_(FALSE, &relative);
}

// ---- the loop

int Win32Shell::Run(LoopHandlers& handlers) {
  handlers_ = &handlers;
  while (!Ending()) Pass();
  // The end's steps, one look a pass; meanwhile the loop goes on answering
  // the window messages (the end of the session among them).
  while (!exit_code_) {
    EndStep();
    if (exit_code_) break;
    SleepUntilDue(1);
    Dispatch();
  }
  return *exit_code_;
}

void Win32Shell::EndStep() {
  if (exit_code_) return;
  if (const std::optional<int> code = handlers_->EndStep()) Finished(*code);
}

void Win32Shell::Finished(int exit_code) {
  exit_code_ = exit_code;
  guard_.Release();
  if (foreground_lock_ms_)
    ::SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                            reinterpret_cast<void*>(static_cast<UINT_PTR>(*foreground_lock_ms_)), 0);
}

bool Win32Shell::WatchGame(GameProcess& game) {
  game_ = reinterpret_cast<HANDLE>(game.WaitHandle());
  return game_ != nullptr;
}

void Win32Shell::EndProgram(int exit_code) {
  if (!quit_) quit_ = exit_code;
}

void Win32Shell::Pass() {
  if (game_) {
    // Wine times waits and waitable timers in whole milliseconds on its
    // server, so a 1 ms wait lasts 1 to 2 ms there and the 1 ms timers fall
    // well short of 1000 ticks a second; a sleep keeps to the microsecond.
    // So the loop sleeps until the next timer is due, never longer than
    // 1 ms, then looks at the game's end, joystick notifications and input
    // without waiting (and into the queue itself at least every
    // kQueueLookAtLeastEveryMs, see Dispatch).
    SleepUntilDue(1);
    HANDLE objects[2] = {game_, nullptr};
    DWORD n = 1;
    if (joystick_change_) objects[n++] = joystick_change_;
    const DWORD r = ::MsgWaitForMultipleObjectsEx(n, objects, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) {
      game_ = nullptr;
      handlers_->OnGameEnded(r == WAIT_FAILED);
      return;
    }
    if (r == WAIT_TIMEOUT) queue_seen_empty_ = true;
  } else {
    DWORD wait = MillisToNextTimer();
    // Short timers are woken by the tick timer, long ones by the timeout.
    // A joystick change wakes it whatever the timers say.
    bool short_wait = wait != INFINITE && wait <= 2 && tick_timer_;
    HANDLE objects[2];
    DWORD n = 0;
    if (short_wait) objects[n++] = tick_timer_.get();
    if (joystick_change_) objects[n++] = joystick_change_;
    ::MsgWaitForMultipleObjectsEx(n, objects, short_wait ? wait + 1 : wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  Dispatch();
  if (!Ending()) handlers_->OnPass();
}

void Win32Shell::Dispatch() {
  MSG m;
  // A wait that has just found the queue empty spares the look into it,
  // one call to the window server on each pass of the 1 ms loop; but the
  // queue is looked at often enough for the system to count the window as
  // answering, however long nobody sends it anything.
  const LONGLONG now = Now();
  const bool spare = std::exchange(queue_seen_empty_, false) &&
                     now - last_queue_look_ < qpc_freq_.QuadPart * kQueueLookAtLeastEveryMs / 1000;
  if (!spare) last_queue_look_ = now;
  while (!exit_code_ && !spare && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      EndProgram(static_cast<int>(m.wParam));
      break;
    }
    if (on_pre_dispatch && on_pre_dispatch(m)) continue;
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
  if (quit_ && !Ending()) handlers_->OnQuit(*quit_);
  if (!Ending() && joystick_.DeviceChanges() != device_changes_seen_) {
    device_changes_seen_ = joystick_.DeviceChanges();
    if (on_devices_changed) on_devices_changed();
  }
  if (!Ending()) joystick_.DispatchChange();
  FireDueTimers();
}

// ---- the main window

void Win32Shell::GuardDesktop(const std::vector<AccessFlags>& put_back) {
  // The game keeps the front: Windows lets a process take the front for a
  // window once the foreground lock time-out after the last input has
  // passed. Lifted to 0 for the run (not saved: it comes back at the end,
  // from the watcher should qova be killed, and with the next logon); this
  // needs a process that may set the foreground now, as qova, just started
  // and its window about to show, is.
  UINT lock_ms = 0;
  if (::SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &lock_ms, 0) &&
      ::SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0))
    foreground_lock_ms_ = lock_ms;
  wchar_t path[MAX_PATH * 2];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  if (n > 0 && n < MAX_PATH * 2) guard_.Start(Utf8(std::wstring_view(path, n)), foreground_lock_ms_, put_back);
}

Hwnd Win32Shell::MainWindow() { return reinterpret_cast<Hwnd>(hwnd()); }

void Win32Shell::CoverScreen(const Rect& screen) {
  ::SetWindowPos(hwnd(), nullptr, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Shell::RaiseMainWindow() {
  ::SetWindowPos(hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  ::ShowWindow(hwnd(), SW_SHOW);
  ::UpdateWindow(hwnd());
}

void Win32Shell::ShowEditor() {
  if (on_show_editor) on_show_editor();
}

}  // namespace qova::win32
