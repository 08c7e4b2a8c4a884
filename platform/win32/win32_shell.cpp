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

// The window thread's loop passes the core at least this often (the
// display's follow-up, the front, the taskbar, the controls' seconds), and
// at once when the tick's thread has news or a message comes. It looks
// into its queue on every pass: the system never counts it as not
// responding, however long nobody sends it anything.
constexpr DWORD kWindowPassAtLeastEveryMs = 5;

bool IsTickTimer(TimerId id) { return id != TimerId::kStart; }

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
    : instance_(instance),
      log_(log),
      joystick_(instance, [this](HANDLE change) { joystick_change_ = change; }, &log),
      orders_waiting_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      news_waiting_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      link_([this] { ::SetEvent(orders_waiting_.get()); }, [this] { ::SetEvent(news_waiting_.get()); }) {
  ::QueryPerformanceFrequency(&qpc_freq_);
  if (FARPROC delay = ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtDelayExecution"))
    delay_execution_ = reinterpret_cast<decltype(delay_execution_)>(reinterpret_cast<void (*)()>(delay));
  for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin})
    timers_[Index(id)].interval_ms = DefaultInterval(id);

  // A pointer that leaves every pixel unchanged: AND mask all ones, XOR all zeros.
  std::vector<BYTE> and_mask(64 * 64 / 8, 0xFF), xor_mask(64 * 64 / 8, 0x00);
  blank_cursor_.reset(::CreateCursor(instance_, 0, 0, 64, 64, and_mask.data(), xor_mask.data()));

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
  StopTicks();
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
  auto set = [this, id, enabled] {
    Timer& t = timers_[Index(id)];
    if (enabled && !t.enabled) t.due = Now() + qpc_freq_.QuadPart * t.interval_ms / 1000;
    t.enabled = enabled;
  };
  if (!IsTickTimer(id)) return set();
  if (enabled) StartTicks();
  // Run between two ticks: turned off, no tick runs once this returns.
  link_.Order(set);
}

void Win32Shell::FireDueTimers(bool ticks) {
  for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin}) {
    if (IsTickTimer(id) != ticks) continue;
    Timer& t = timers_[Index(id)];
    if (!t.enabled) continue;
    LONGLONG now = Now();
    if (now < t.due) continue;
    // One tick per due timer per pass. A tick that came late keeps the
    // timer's beat, so the next one follows at once and a slow pass costs
    // no tick; a loop that fell further behind than a few ticks skips them,
    // as window timers do.
    LONGLONG period = qpc_freq_.QuadPart * t.interval_ms / 1000;
    t.due += period;
    if (t.due <= now - kMaxLateTicks * period) t.due = now + period;
    // The tick's timers are turned off (by an order) before the end runs.
    if (!ticks && Ending()) return;
    handlers_->OnTimer(id);
  }
}

DWORD Win32Shell::MillisToNextTimer(bool ticks) const {
  LONGLONG now = Now(), best = -1;
  for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin}) {
    const Timer& t = timers_[Index(id)];
    if (IsTickTimer(id) == ticks && t.enabled && (best < 0 || t.due < best)) best = t.due;
  }
  if (best < 0) return INFINITE;
  if (best <= now) return 0;
  return static_cast<DWORD>((best - now) * 1000 / qpc_freq_.QuadPart + 1);
}

void Win32Shell::SleepUntilDue(int at_most_ms, bool ticks) const {
  LONGLONG now = Now();
  LONGLONG until = now + qpc_freq_.QuadPart * at_most_ms / 1000;
  for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin}) {
    const Timer& t = timers_[Index(id)];
    if (IsTickTimer(id) == ticks && t.enabled && t.due < until) until = t.due;
  }
  if (until <= now) return;
  if (!delay_execution_) {
    ::Sleep(static_cast<DWORD>((until - now) * 1000 / qpc_freq_.QuadPart));
    return;
  }
  LARGE_INTEGER relative;
  relative.QuadPart = -((until - now) * 10000000 / qpc_freq_.QuadPart);  // negative: relative, 100 ns units
  delay_execution_(FALSE, &relative);
}

// ---- the tick's thread

void Win32Shell::StartTicks() {
  if (ticks_started_) return;
  ticks_started_ = true;
  HANDLE attached = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  tick_thread_ = std::thread([this, attached] {
    link_.Attach();
    ::SetEvent(attached);
    TickLoop();
  });
  // Orders go through the queue once the thread is the tick's.
  if (attached) {
    ::WaitForSingleObject(attached, INFINITE);
    ::CloseHandle(attached);
  }
}

void Win32Shell::StopTicks() {
  if (!tick_thread_.joinable()) return;
  ticks_quit_ = true;
  ::SetEvent(orders_waiting_.get());
  tick_thread_.join();
}

void Win32Shell::TickLoop() {
  // Its timers are kept to the microsecond, as the window thread's never
  // needed to be.
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  const std::size_t poll = Index(TimerId::kWFExit), spin = Index(TimerId::kSpin);
  while (!ticks_quit_) {
    // Wine times waits and waitable timers in whole milliseconds on its
    // server, so a 1 ms wait lasts 1 to 2 ms there and the 1 ms timers fall
    // well short of 1000 ticks a second; a sleep keeps to the microsecond.
    // So while a timer runs the thread sleeps until the next one is due,
    // never longer than 1 ms, then looks at the orders and the controllers'
    // change without waiting; else it waits for an order.
    if (timers_[poll].enabled || timers_[spin].enabled)
      SleepUntilDue(1, true);
    else
      ::WaitForSingleObject(orders_waiting_.get(), INFINITE);
    link_.RunOrders();
    if (ticks_quit_) break;
    // The controllers' changes count while the poll runs, as its ticks do.
    if (timers_[poll].enabled) joystick_.DispatchChange();
    FireDueTimers(true);
  }
  link_.Detach();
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
    SleepUntilDue(1, false);
    Dispatch();
  }
  StopTicks();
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
  // The window thread waits for a message, the game's end, the tick's
  // thread's news or its own start timer; the ticks are the other thread's.
  DWORD wait = MillisToNextTimer(false);
  if (wait > kWindowPassAtLeastEveryMs) wait = kWindowPassAtLeastEveryMs;
  HANDLE objects[3];
  DWORD n = 0;
  if (game_) objects[n++] = game_;
  if (news_waiting_) objects[n++] = news_waiting_.get();
  // Until the tick's thread runs, the controllers' changes are the loop's.
  if (!ticks_started_ && joystick_change_) objects[n++] = joystick_change_;
  const DWORD r = ::MsgWaitForMultipleObjectsEx(n, objects, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (game_ && (r == WAIT_OBJECT_0 || r == WAIT_FAILED)) {
    game_ = nullptr;
    handlers_->OnGameEnded(r == WAIT_FAILED);
    return;
  }
  Dispatch();
  if (!Ending()) handlers_->OnPass();
}

void Win32Shell::Dispatch() {
  MSG m;
  while (!exit_code_ && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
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
  if (!Ending() && !ticks_started_) joystick_.DispatchChange();
  FireDueTimers(false);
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
