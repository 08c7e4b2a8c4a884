#include "platform/win32/win32_system.h"

#include <tlhelp32.h>

#include <cstring>
#include <utility>
#include <vector>

namespace qova::win32 {

namespace {

constexpr const char* kMainClass = "QovaMain";

HWND H(Hwnd h) { return reinterpret_cast<HWND>(h); }

std::size_t Index(TimerId id) { return static_cast<std::size_t>(id); }

int DefaultInterval(TimerId id) { return id == TimerId::kStart ? 500 : 1; }

constexpr LONGLONG kMaxLateTicks = 3;

struct WindowSearch {
  DWORD pid;
  bool found;
};

BOOL CALLBACK MatchVisibleWindow(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(w, &owner);
  if (owner == s->pid && ::IsWindowVisible(w)) s->found = true;
  return !s->found;
}

// Checks `done` about every millisecond for at most `ms`. Meanwhile only
// messages other threads send to ours are answered (they may wait on us);
// no input is taken off the queue, so no handler runs again underneath.
template <class Done>
bool WaitAnsweringSentMessages(int ms, Done done) {
  const ULONGLONG give_up = ::GetTickCount64() + static_cast<ULONGLONG>(ms);
  while (!done()) {
    if (::GetTickCount64() >= give_up) return false;
    MSG m;
    ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    ::Sleep(1);
  }
  return true;
}

bool HasVisibleWindow(DWORD pid) {
  WindowSearch search{pid, false};
  ::EnumWindows(MatchVisibleWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

std::string LastErrorText(DWORD error) {
  char* text = nullptr;
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = n ? std::string(text, n) : "error " + std::to_string(error);
  if (text) ::LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

Win32System::Win32System(HINSTANCE instance)
    : instance_(instance), joystick_(instance, [this](HANDLE change) { SetExtraWake(change); }) {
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

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Win32System::MainProc;
  wc.hInstance = instance_;
  wc.hCursor = blank_cursor_.get();
  wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kMainClass;
  ::RegisterClassExA(&wc);

  // Design size: a client area of 945 x 450 twips.
  HDC screen = ::GetDC(nullptr);
  int dpi_x = ::GetDeviceCaps(screen, LOGPIXELSX), dpi_y = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  RECT r{0, 0, ::MulDiv(945, dpi_x, 1440), ::MulDiv(450, dpi_y, 1440)};
  ::AdjustWindowRectEx(&r, WS_POPUP, FALSE, 0);
  main_ = ::CreateWindowExA(0, kMainClass, "Form1", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, instance_, this);
  bezel_.SetWindow(main_);
}

Win32System::~Win32System() {
  if (main_) ::DestroyWindow(main_);
}

LRESULT CALLBACK Win32System::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32System*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self && self->main_ == hwnd) return self->HandleMain(msg, wp, lp);
  return ::DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT Win32System::HandleMain(UINT msg, WPARAM wp, LPARAM lp) {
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
      HDC dc = ::BeginPaint(main_, &ps);
      RECT client;
      ::GetClientRect(main_, &client);
      ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      bezel_.Paint(dc);
      if (on_main_paint) on_main_paint(dc, client);
      ::EndPaint(main_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      EndProgram(0);
  }
  return ::DefWindowProcA(main_, msg, wp, lp);
}

// ---- event loop and timers

LONGLONG Win32System::Now() const {
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return t.QuadPart;
}

void Win32System::EnableTimer(TimerId id, bool enabled) {
  Timer& t = timers_[Index(id)];
  if (enabled && !t.enabled) t.due = Now() + qpc_freq_.QuadPart * t.interval_ms / 1000;
  t.enabled = enabled;
}

bool Win32System::TimerEnabled(TimerId id) { return timers_[Index(id)].enabled; }

void Win32System::FireDueTimers() {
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
    if (on_timer) on_timer(id);
  }
}

DWORD Win32System::MillisToNextTimer() const {
  LONGLONG now = Now(), best = -1;
  for (const Timer& t : timers_)
    if (t.enabled && (best < 0 || t.due < best)) best = t.due;
  if (best < 0) return INFINITE;
  if (best <= now) return 0;
  return static_cast<DWORD>((best - now) * 1000 / qpc_freq_.QuadPart + 1);
}

void Win32System::SleepUntilDue(int at_most_ms) const {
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

void Win32System::PumpEvents() {
  MSG m;
  // A wait that has just found the queue empty spares the look into it,
  // one call to the window server on each pass of the 1 ms loop.
  while (!std::exchange(queue_seen_empty_, false) && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) EndProgram(static_cast<int>(m.wParam));
    if (on_pre_dispatch && on_pre_dispatch(m)) continue;
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
  joystick_.DispatchChange();
  FireDueTimers();
}

void Win32System::RunIdleLoop() {
  for (;;) {
    DWORD wait = MillisToNextTimer();
    // Short timers are woken by the tick timer, long ones by the timeout.
    // A joystick change wakes it whatever the timers say.
    bool short_wait = wait != INFINITE && wait <= 2 && tick_timer_;
    HANDLE objects[2];
    DWORD n = 0;
    if (short_wait) objects[n++] = tick_timer_.get();
    if (extra_wake_) objects[n++] = extra_wake_;
    ::MsgWaitForMultipleObjectsEx(n, objects, short_wait ? wait + 1 : wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    PumpEvents();
  }
}

void Win32System::EndProgram(int exit_code) { ::ExitProcess(static_cast<UINT>(exit_code)); }

Hwnd Win32System::MainWindow() { return reinterpret_cast<Hwnd>(main_); }

void Win32System::CoverScreen() {
  ::SetWindowPos(main_, nullptr, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32System::RaiseMainWindow() {
  ::SetWindowPos(main_, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  ::ShowWindow(main_, SW_SHOW);
  ::UpdateWindow(main_);
}

void Win32System::ShowEditor() {
  if (on_show_editor) on_show_editor();
}

// ---- windows

Hwnd Win32System::Find(const char* window_class, const char* title) {
  return reinterpret_cast<Hwnd>(::FindWindowA(window_class, title));
}

std::vector<Hwnd> Win32System::FindAll(const char* window_class) {
  std::vector<Hwnd> all;
  for (HWND w = ::FindWindowExA(nullptr, nullptr, window_class, nullptr); w;
       w = ::FindWindowExA(nullptr, w, window_class, nullptr))
    all.push_back(reinterpret_cast<Hwnd>(w));
  return all;
}

bool Win32System::Activate(Hwnd h) {
  HWND w = H(h);
  ::SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  ::SetForegroundWindow(w);
  // Another thread's window takes the focus when its thread gets round to
  // it; a key sent before then goes nowhere or to the wrong window.
  DWORD thread = ::GetWindowThreadProcessId(w, nullptr);
  auto focused = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return ::GetForegroundWindow() == w && ::GetGUIThreadInfo(thread, &info) && info.hwndActive == w &&
           info.hwndFocus && (info.hwndFocus == w || ::IsChild(w, info.hwndFocus));
  };
  return WaitAnsweringSentMessages(2000, [&] { return focused() || !::IsWindow(w); }) && focused();
}

void Win32System::PostClose(Hwnd h) { ::PostMessageA(H(h), WM_SYSCOMMAND, SC_CLOSE, 0); }

bool Win32System::WaitGone(Hwnd h, int ms) {
  return WaitAnsweringSentMessages(ms, [&] { return !::IsWindow(H(h)); });
}

ProcessId Win32System::OwnerProcess(Hwnd h) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(H(h), &pid);
  return pid;
}

bool Win32System::SetPos(Hwnd h, Hwnd after, int x, int y, int cx, int cy, unsigned flags) {
  return ::SetWindowPos(H(h), H(after), x, y, cx, cy, flags) != 0;
}

std::int32_t Win32System::GetStyle(Hwnd h) { return static_cast<std::int32_t>(::GetWindowLongA(H(h), GWL_STYLE)); }

bool Win32System::SetStyle(Hwnd h, std::int32_t style) {
  ::SetLastError(0);
  return ::SetWindowLongA(H(h), GWL_STYLE, style) != 0 || ::GetLastError() == 0;
}

bool Win32System::RemoveMenu(Hwnd h) { return ::SetMenu(H(h), nullptr) != 0; }

std::optional<Rect> Win32System::GetRect(Hwnd h) {
  RECT r;
  if (!::GetWindowRect(H(h), &r)) return std::nullopt;
  return Rect{r.left, r.top, r.right, r.bottom};
}

void Win32System::SetCursorPos(int x, int y) { ::SetCursorPos(x, y); }

ScreenSize Win32System::Screen() { return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

// ---- keyboard

// The keys go to the game's window, yet our thread's key state is the one
// to read: a thread with no keyboard input of its own to process has it
// brought up to the keyboard's state by every GetKeyState call. The
// asynchronous state is no fresher and under Wine worse: Wine caches it per
// process and sees a press up to 50 ms late.
bool Win32System::IsHeld(int vk) { return vk > 0 && vk < 256 && (::GetKeyState(vk) & 0x8000) != 0; }

KeyStates Win32System::HeldKeys() {
  // One GetKeyState brings the whole table up to date; one more call
  // copies it, instead of a call per key.
  ::GetKeyState(VK_SHIFT);
  BYTE table[256];
  KeyStates held;
  if (!::GetKeyboardState(table)) return held;
  for (std::size_t vk = 1; vk < 256; ++vk)
    if (table[vk] & 0x80) held.set(vk);
  return held;
}

void Win32System::Send(int vk, bool release) {
  ::keybd_event(static_cast<BYTE>(vk), 0, release ? KEYEVENTF_KEYUP : 0, 0);
}

// ---- processes

namespace {

class Win32Memory final : public ProcessMemory {
 public:
  explicit Win32Memory(UniqueHandle process) : process_(std::move(process)) {}
  bool Read(std::uint32_t address, void* into, std::size_t length) override {
    return ::ReadProcessMemory(process_.get(), reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address)), into,
                               length, nullptr) != 0;
  }
  bool Write(std::uint32_t address, const void* from, std::size_t length) override {
    return ::WriteProcessMemory(process_.get(), reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(address)), from,
                                length, nullptr) != 0;
  }

 private:
  UniqueHandle process_;
};

class Win32Wait final : public ProcessWait {
 public:
  Win32Wait(UniqueHandle process, Win32System& system) : process_(std::move(process)), system_(system) {}
  WaitResult Wait(int milliseconds) override {
    // Wine times waits and waitable timers in whole milliseconds on its
    // server, so a 1 ms wait lasts 1 to 2 ms there and the 1 ms timers fall
    // well short of 1000 ticks a second; a sleep keeps to the microsecond.
    // So the loop sleeps until the next timer is due, never longer than
    // asked, then looks at the game's end, joystick notifications and input
    // without waiting.
    system_.SleepUntilDue(milliseconds);
    HANDLE objects[2] = {process_.get(), nullptr};
    DWORD n = 1;
    if (HANDLE joystick = system_.ExtraWake()) objects[n++] = joystick;
    DWORD r = ::MsgWaitForMultipleObjectsEx(n, objects, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0) return WaitResult::kEnded;
    if (r == WAIT_FAILED) return WaitResult::kFailed;
    if (r == WAIT_TIMEOUT) system_.NoteQueueEmpty();
    return WaitResult::kTimeout;
  }

 private:
  UniqueHandle process_;
  Win32System& system_;
};

}  // namespace

std::optional<ProcessId> Win32System::Start(const std::string& executable, const std::string& command_line,
                                            const std::string& directory, Failure* failure) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  ::SetCurrentDirectoryA(directory.c_str());
  if (!::CreateProcessA(executable.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &si,
                        &pi)) {
    if (failure) *failure = {"Could not start " + executable, LastErrorText()};
    return std::nullopt;
  }
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  // The game's window must exist before we look for it: wait until the new
  // process is idle and has shown a window (or has had a few seconds to).
  ::WaitForInputIdle(process.get(), 10000);
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 5000;) {
    if (HasVisibleWindow(pi.dwProcessId)) break;
    if (::WaitForSingleObject(process.get(), 5) == WAIT_OBJECT_0) break;
  }
  return pi.dwProcessId;
}

std::unique_ptr<ProcessMemory> Win32System::OpenMemory(ProcessId pid) {
  // Reading and writing memory needs these rights and no others.
  UniqueHandle h(::OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION, FALSE, pid));
  if (!h) return nullptr;
  return std::make_unique<Win32Memory>(std::move(h));
}

std::unique_ptr<ProcessWait> Win32System::OpenWait(ProcessId pid) {
  UniqueHandle h(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!h) return nullptr;
  return std::make_unique<Win32Wait>(std::move(h), *this);
}

std::string Win32System::ImagePath(ProcessId pid) {
  UniqueHandle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!h) return {};
  char path[MAX_PATH * 2];
  DWORD n = sizeof path;
  if (!::QueryFullProcessImageNameA(h.get(), 0, path, &n)) return {};
  return std::string(path, n);
}

ProcessId Win32System::ParentOf(ProcessId pid) {
  UniqueHandle snap(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap || snap.get() == INVALID_HANDLE_VALUE) {
    snap.release();
    return 0;
  }
  PROCESSENTRY32 e{};
  e.dwSize = sizeof e;
  for (BOOL ok = ::Process32First(snap.get(), &e); ok; ok = ::Process32Next(snap.get(), &e))
    if (e.th32ProcessID == pid) return e.th32ParentProcessID;
  return 0;
}

// ---- files

bool Win32System::IsNormalFile(const std::string& path) {
  WIN32_FIND_DATAA fd;
  UniqueFind f(::FindFirstFileA(path.c_str(), &fd));
  if (!f) return false;
  constexpr DWORD kNotNormal = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  return (fd.dwFileAttributes & kNotNormal) == 0;
}

std::optional<std::string> Win32System::ReadAll(const std::string& path) {
  UniqueFile f(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return std::nullopt;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(f.get(), &size) || size.QuadPart > (1LL << 30)) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!::ReadFile(f.get(), bytes.data() + done, want, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

bool Win32System::WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) {
  std::string temp = path + ".new";
  auto fail = [&](const std::string& what) {
    if (failure) *failure = {what, LastErrorText()};
    return false;
  };
  // A read-only file stays as it is, as a direct write would leave it (the
  // rename would replace it on some systems).
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    if (failure) *failure = {"Could not replace " + path, LastErrorText(ERROR_ACCESS_DENIED)};
    return false;
  }
  {
    UniqueFile f(::CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return fail("Could not create " + temp);
    ScopeGuard remove_temp([&] { ::DeleteFileA(temp.c_str()); });
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD put = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
      if (!::WriteFile(f.get(), bytes.data() + done, want, &put, nullptr) || put == 0) {
        std::string why = "Could not write " + temp;
        if (failure) *failure = {why, LastErrorText()};
        return false;
      }
      done += put;
    }
    if (!::FlushFileBuffers(f.get())) return fail("Could not flush " + temp);
    f.reset();
    if (!::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DWORD error = ::GetLastError();
      if (failure) *failure = {"Could not replace " + path, LastErrorText(error)};
      return false;
    }
    remove_temp.dismiss();
  }
  return true;
}

// ---- clock and dialogs

Date Win32System::Today() {
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay};
}

void Win32System::SleepMs(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

void Win32System::Message(const std::string& text, const std::string& title) {
  ::MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_SETFOREGROUND);
}

}  // namespace qova::win32
