#include "platform/win32/win32_system.h"

#include <cstdlib>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "bridge/key_readings.h"

namespace qova::win32 {

namespace {

HWND H(Hwnd h) { return reinterpret_cast<HWND>(h); }

}  // namespace

// ---- windows

Hwnd Win32Windows::Find(const char* window_class, const char* title) {
  return reinterpret_cast<Hwnd>(::FindWindowA(window_class, title));
}

std::vector<Hwnd> Win32Windows::FindAll(const char* window_class) {
  std::vector<Hwnd> all;
  for (HWND w = ::FindWindowExA(nullptr, nullptr, window_class, nullptr); w;
       w = ::FindWindowExA(nullptr, w, window_class, nullptr))
    all.push_back(reinterpret_cast<Hwnd>(w));
  return all;
}

bool Win32Windows::HasFocus(Hwnd h) {
  HWND w = H(h);
  // Another thread's window takes the focus when its thread gets round to
  // it; a key sent before then goes nowhere or to the wrong window.
  const DWORD thread = ::GetWindowThreadProcessId(w, nullptr);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return thread && ::GetForegroundWindow() == w && ::GetGUIThreadInfo(thread, &info) && info.hwndActive == w &&
         info.hwndFocus && (info.hwndFocus == w || ::IsChild(w, info.hwndFocus));
}

Hwnd Win32Windows::Foreground() { return reinterpret_cast<Hwnd>(::GetForegroundWindow()); }

bool Win32Windows::BringToFront(Hwnd h, std::string& input_failure) {
  // Windows lets a process bring a window to the front only on its rules:
  // one of them is that the process received the last input event. A
  // mouse move by nothing is input of ours that changes nothing on the
  // screen; the front is then ours to give. (The shell also lifts the
  // foreground lock time-out for the run: see Win32Shell::GuardDesktop.)
  INPUT nothing{};
  nothing.type = INPUT_MOUSE;
  nothing.mi.dwFlags = MOUSEEVENTF_MOVE;
  if (::SendInput(1, &nothing, sizeof nothing) != 1) input_failure = LastErrorText();
  // SetForegroundWindow only asks; it never waits on the window's thread,
  // so a hung window cannot hold the loop here.
  return ::SetForegroundWindow(H(h)) != 0;
}

void Win32Windows::PostClose(Hwnd h) { ::PostMessageA(H(h), WM_SYSCOMMAND, SC_CLOSE, 0); }

bool Win32Windows::Exists(Hwnd h) { return ::IsWindow(H(h)) != 0; }

ProcessId Win32Windows::OwnerProcess(Hwnd h) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(H(h), &pid);
  return pid;
}

namespace {

// The answers that have come back, by their numbers: SendMessageCallback
// calls this on the loop's thread, from inside its look at the queue.
std::set<ULONG_PTR>& Answers() {
  static std::set<ULONG_PTR> answers;
  return answers;
}
void CALLBACK TakeAnswer(HWND, UINT, ULONG_PTR number, LRESULT) { Answers().insert(number); }

// False with the system's reason, for a call that failed.
bool Failed(std::string* why) {
  if (why) *why = LastErrorText();
  return false;
}

}  // namespace

bool Win32Windows::Answered(Hwnd h) {
  // WM_NULL, sent without waiting; a window whose thread hangs (a crash
  // box, a debugger) keeps it unanswered. One message at a time a window:
  // a hung one never piles them up.
  bool answered = false;
  if (auto asked = asked_.find(h); asked != asked_.end()) {
    if (!Answers().erase(asked->second)) {
      if (::IsWindow(H(h))) return false;
      asked_.erase(asked);
      return false;
    }
    asked_.erase(asked);
    answered = true;
  }
  const ULONG_PTR number = ++last_ask_;
  if (::SendMessageCallbackW(H(h), WM_NULL, 0, 0, TakeAnswer, number)) {
    asked_[h] = number;
    return answered;
  }
  // A window that cannot be asked (gone, or out of our reach) tells
  // nothing: it is never taken for hung.
  return ::IsWindow(H(h)) != 0;
}

bool Win32Windows::SetPos(Hwnd h, Hwnd after, int x, int y, int cx, int cy, unsigned flags, std::string* why) {
  return ::SetWindowPos(H(h), H(after), x, y, cx, cy, flags) != 0 || Failed(why);
}

std::int32_t Win32Windows::GetStyle(Hwnd h) { return static_cast<std::int32_t>(::GetWindowLongA(H(h), GWL_STYLE)); }

bool Win32Windows::SetStyle(Hwnd h, std::int32_t style, std::string* why) {
  ::SetLastError(0);
  return ::SetWindowLongA(H(h), GWL_STYLE, style) != 0 || ::GetLastError() == 0 || Failed(why);
}

bool Win32Windows::RemoveMenu(Hwnd h, std::string* why) { return ::SetMenu(H(h), nullptr) != 0 || Failed(why); }

std::optional<Rect> Win32Windows::GetRect(Hwnd h) {
  RECT r;
  if (!::GetWindowRect(H(h), &r)) return std::nullopt;
  return Rect{r.left, r.top, r.right, r.bottom};
}

void Win32Windows::SetCursorPos(int x, int y) { ::SetCursorPos(x, y); }

namespace {

struct DisplayName {
  std::string name, device_path;
};

// The monitors' own names and paths from the display configuration, by the
// GDI name of the source each shows ("\\.\DISPLAY1"); nothing where the
// system gives none. One query for the whole listing.
std::map<std::wstring, DisplayName> NamesFromDisplayConfig() {
  std::map<std::wstring, DisplayName> names;
  UINT32 path_count = 0, mode_count = 0;
  std::vector<DISPLAYCONFIG_PATH_INFO> paths;
  std::vector<DISPLAYCONFIG_MODE_INFO> modes;
  LONG result = ERROR_INSUFFICIENT_BUFFER;
  // The configuration may change between the two calls: a few tries.
  for (int i = 0; i < 3 && result == ERROR_INSUFFICIENT_BUFFER; ++i) {
    if (::GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) != ERROR_SUCCESS) return names;
    paths.resize(path_count);
    modes.resize(mode_count);
    result = ::QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(),
                                  nullptr);
  }
  if (result != ERROR_SUCCESS) return names;
  paths.resize(path_count);
  for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof source;
    source.header.adapterId = path.sourceInfo.adapterId;
    source.header.id = path.sourceInfo.id;
    if (::DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
    DISPLAYCONFIG_TARGET_DEVICE_NAME target{};
    target.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    target.header.size = sizeof target;
    target.header.adapterId = path.targetInfo.adapterId;
    target.header.id = path.targetInfo.id;
    if (::DisplayConfigGetDeviceInfo(&target.header) != ERROR_SUCCESS) continue;
    // A source shown on two monitors (a mirror) keeps its first.
    DisplayName& found = names.try_emplace(source.viewGdiDeviceName).first->second;
    if (!found.name.empty() || !found.device_path.empty()) continue;
    if (target.monitorFriendlyDeviceName[0]) found.name = Utf8(target.monitorFriendlyDeviceName);
    if (target.monitorDevicePath[0]) found.device_path = Utf8(target.monitorDevicePath);
  }
  return names;
}

struct MonitorListing {
  std::vector<MonitorInfo> monitors;
  std::map<std::wstring, DisplayName> names;
};

BOOL CALLBACK AddMonitor(HMONITOR handle, HDC, LPRECT, LPARAM listing) {
  auto& [monitors, names] = *reinterpret_cast<MonitorListing*>(listing);
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(handle, &info)) return TRUE;
  MonitorInfo monitor;
  monitor.rect = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
  monitor.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  if (auto named = names.find(info.szDevice); named != names.end()) {
    monitor.name = named->second.name;
    monitor.device_path = named->second.device_path;
  }
  if (monitor.name.empty()) {
    // The older way: the first monitor on that display device.
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (::EnumDisplayDevicesW(info.szDevice, 0, &device, EDD_GET_DEVICE_INTERFACE_NAME)) {
      monitor.name = Utf8(device.DeviceString);
      if (monitor.device_path.empty()) monitor.device_path = Utf8(device.DeviceID);
    }
  }
  monitors.push_back(std::move(monitor));
  return TRUE;
}

}  // namespace

std::vector<MonitorInfo> Win32Windows::Monitors() {
  MonitorListing listing{{}, NamesFromDisplayConfig()};
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&listing));
  if (listing.monitors.empty())
    listing.monitors.push_back(
        {"", "", {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}, true});
  return std::move(listing.monitors);
}

// ---- keyboard

namespace {

// Wine's ntdll names itself by an export of its own (WineHQ's way to tell).
// There every thread's table follows the keyboard from the start, and its
// GetAsyncKeyState first flushes all the process's window surfaces, each
// under its lock: a tick's read would wait for the window thread's paint of
// a whole screen (3 to 4 ms at a display change here).
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

// The keys go to the game's window, from the tick's thread, which has no
// window and no keyboard input of its own; which of the two readings counts
// is KeyReadings' rule, learnt by each thread for its own table (on Windows
// the window thread's follows the keys it takes while it has the front, the
// tick's thread's never does).
KeyStates Win32Keyboard::HeldKeys(const KeyStates& wanted) {
  thread_local KeyReadings readings(UnderWine());
  // One GetKeyState brings the whole table up to date; one more call
  // copies it.
  ::GetKeyState(VK_SHIFT);
  BYTE table[256];
  KeyStates from_table;
  if (::GetKeyboardState(table))
    for (std::size_t vk = 1; vk < 256; ++vk)
      if (table[vk] & 0x80) from_table.set(vk);
  // The whole table says whether it follows; the system-wide state is asked
  // for the wanted keys alone, a call each.
  KeyStates held = readings.Held(from_table, [&wanted] {
    KeyStates system_wide;
    for (std::size_t vk = 1; vk < 256; ++vk)
      if (wanted.test(vk) && (::GetAsyncKeyState(static_cast<int>(vk)) & 0x8000)) system_wide.set(vk);
    return system_wide;
  });
  // The keys the hook holds back are down for qova alone.
  if (filter_) held |= filter_->TakeHeld();
  return held & wanted;
}

namespace {

// The filter the hook asks; one hook a process.
std::atomic<KeyFilter*> g_key_filter{nullptr};

LRESULT CALLBACK KeyboardHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION)
    if (KeyFilter* filter = g_key_filter.load(std::memory_order_acquire)) {
      const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
      const bool injected = (k->flags & LLKHF_INJECTED) != 0;
      // A key with Alt held comes as a system key; Wine leaves the flag out.
      const bool alt = (k->flags & LLKHF_ALTDOWN) != 0 || wp == WM_SYSKEYDOWN || wp == WM_SYSKEYUP;
      const KeyTyped event{static_cast<int>(k->vkCode), (k->flags & LLKHF_UP) != 0, alt, injected,
                           injected && k->dwExtraInfo == kOwnKeyMark};
      if (filter->Swallow(event)) return 1;
    }
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

struct HookStart {
  HANDLE ready = nullptr;
  DWORD error = 0;
};

DWORD WINAPI HookThread(void* param) {
  auto* start = static_cast<HookStart*>(param);
  MSG m;
  // The queue first, so that the quit posted to it is never lost.
  ::PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, ::GetModuleHandleW(nullptr), 0);
  start->error = hook ? 0 : ::GetLastError();
  ::SetEvent(start->ready);
  if (!hook) return 1;
  while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  ::UnhookWindowsHookEx(hook);
  return 0;
}

}  // namespace

bool Win32Keyboard::Lock(std::shared_ptr<KeyFilter> filter, std::string& reason) {
  Unlock();
  UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ready) {
    reason = LastErrorText();
    return false;
  }
  HookStart start{ready.get(), 0};
  g_key_filter.store(filter.get(), std::memory_order_release);
  DWORD id = 0;
  UniqueHandle thread(::CreateThread(nullptr, 0, HookThread, &start, 0, &id));
  if (!thread) {
    reason = LastErrorText();
    g_key_filter.store(nullptr, std::memory_order_release);
    return false;
  }
  // Setting a hook takes the system a moment; a thread that never gets to
  // it is given up.
  const HANDLE both[2] = {ready.get(), thread.get()};
  const DWORD r = ::WaitForMultipleObjects(2, both, FALSE, 5000);
  if (r != WAIT_OBJECT_0 || start.error) {
    reason = r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1 ? LastErrorText(start.error)
                                                           : "the hook's thread did not start";
    ::PostThreadMessageW(id, WM_QUIT, 0, 0);
    if (::WaitForSingleObject(thread.get(), 1000) == WAIT_OBJECT_0) {
      g_key_filter.store(nullptr, std::memory_order_release);
    } else {
      // Still running, it may still ask the filter: both are kept.
      hook_thread_ = std::move(thread);
      hook_thread_id_ = id;
      filter_ = std::move(filter);
    }
    return false;
  }
  filter_ = std::move(filter);
  hook_thread_ = std::move(thread);
  hook_thread_id_ = id;
  return true;
}

void Win32Keyboard::Unlock() {
  if (!hook_thread_) return;
  ::PostThreadMessageW(hook_thread_id_, WM_QUIT, 0, 0);
  // The hook goes with its thread; a thread that does not end keeps the
  // filter it may still ask.
  if (::WaitForSingleObject(hook_thread_.get(), 1000) != WAIT_OBJECT_0) return;
  g_key_filter.store(nullptr, std::memory_order_release);
  hook_thread_.reset();
  filter_.reset();
}

namespace {

// A feature's settings, read whole so that a write changes its flags alone.
template <class Settings>
bool ReadAccess(UINT get, Settings& s, std::string& reason) {
  s.cbSize = sizeof s;
  if (::SystemParametersInfoW(get, sizeof s, &s, 0)) return true;
  reason = "SystemParametersInfo: " + LastErrorText();
  return false;
}

template <class Settings>
std::optional<std::uint32_t> AccessFlagsOf(UINT get, std::string& reason) {
  Settings s{};
  if (!ReadAccess(get, s, reason)) return std::nullopt;
  return s.dwFlags;
}

template <class Settings>
bool SetAccessFlags(UINT get, UINT set, std::uint32_t flags, std::string& reason) {
  Settings s{};
  if (!ReadAccess(get, s, reason)) return false;
  s.dwFlags = flags;
  // Not written to the user's profile: the session alone changes.
  if (::SystemParametersInfoW(set, sizeof s, &s, 0)) return true;
  reason = "SystemParametersInfo: " + LastErrorText();
  return false;
}

}  // namespace

std::optional<std::uint32_t> Win32Accessibility::Flags(AccessFeature feature, std::string& reason) {
  switch (feature) {
    case AccessFeature::kStickyKeys: return AccessFlagsOf<STICKYKEYS>(SPI_GETSTICKYKEYS, reason);
    case AccessFeature::kFilterKeys: return AccessFlagsOf<FILTERKEYS>(SPI_GETFILTERKEYS, reason);
    case AccessFeature::kToggleKeys: return AccessFlagsOf<TOGGLEKEYS>(SPI_GETTOGGLEKEYS, reason);
  }
  return std::nullopt;
}

bool Win32Accessibility::SetFlags(AccessFeature feature, std::uint32_t flags, std::string& reason) {
  switch (feature) {
    case AccessFeature::kStickyKeys:
      return SetAccessFlags<STICKYKEYS>(SPI_GETSTICKYKEYS, SPI_SETSTICKYKEYS, flags, reason);
    case AccessFeature::kFilterKeys:
      return SetAccessFlags<FILTERKEYS>(SPI_GETFILTERKEYS, SPI_SETFILTERKEYS, flags, reason);
    case AccessFeature::kToggleKeys:
      return SetAccessFlags<TOGGLEKEYS>(SPI_GETTOGGLEKEYS, SPI_SETTOGGLEKEYS, flags, reason);
  }
  return false;
}

std::size_t Win32Keyboard::Send(std::span<const KeyEvent> events) {
  // A chord's few events need no allocation on the tick.
  std::array<INPUT, 8> few{};
  std::vector<INPUT> many;
  INPUT* inputs = few.data();
  if (events.size() > few.size()) {
    many.resize(events.size());
    inputs = many.data();
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = static_cast<WORD>(events[i].vk);
    inputs[i].ki.dwFlags = events[i].release ? KEYEVENTF_KEYUP : 0;
    inputs[i].ki.dwExtraInfo = kOwnKeyMark;
  }
  if (events.empty()) return 0;
  // SendInput says how many events it inserted: none when another desktop
  // or a process of higher integrity has the input (UIPI).
  return ::SendInput(static_cast<UINT>(events.size()), inputs, sizeof(INPUT));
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

// The game's process, by the handle CreateProcessW gave (every right on
// it): the only handle to it the program holds.
class Win32GameProcess final : public GameProcess {
 public:
  Win32GameProcess(UniqueHandle process, DWORD id) : process_(std::move(process)), id_(id) {}
  ProcessId id() const override { return id_; }
  bool Ended() override { return ::WaitForSingleObject(process_.get(), 0) != WAIT_TIMEOUT; }
  std::optional<std::uint32_t> ExitCode() override {
    DWORD code = 0;
    if (!Ended() || !::GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
    return code;
  }
  bool End() override { return ::TerminateProcess(process_.get(), 1) != 0; }
  std::uintptr_t WaitHandle() const override { return reinterpret_cast<std::uintptr_t>(process_.get()); }

 private:
  UniqueHandle process_;
  DWORD id_;
};

}  // namespace

std::unique_ptr<GameProcess> Win32Processes::Start(const std::string& executable, const std::string& command_line,
                                            const std::string& directory, Failure* failure) {
  // Longer paths fail with "file not found" for a file that is there; the
  // true cause is named instead. A current folder must leave room for a
  // file name in it.
  const std::size_t longest = std::max(executable.size(), directory.size() + 12);
  if (Wide(executable).size() >= MAX_PATH || Wide(directory).size() + 12 >= MAX_PATH) {
    if (failure)
      *failure = {"Could not start " + executable, "the path is too long for the system (" +
                                                       std::to_string(longest) + " characters; at most " +
                                                       std::to_string(MAX_PATH - 1) + " work)"};
    return nullptr;
  }
  ::SetCurrentDirectoryW(Wide(directory).c_str());
  std::string reason;
  std::optional<StartedProcess> started = StartProcess({executable, command_line, directory, 0, false, true}, &reason);
  if (!started) {
    if (failure) *failure = {"Could not start " + executable, reason};
    return nullptr;
  }
  return std::make_unique<Win32GameProcess>(std::move(started->process), started->id);
}

std::unique_ptr<ProcessMemory> Win32Processes::OpenMemory(ProcessId pid, std::string* why) {
  // Reading and writing memory needs these rights and no others.
  UniqueHandle h(::OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_VM_OPERATION, FALSE, pid));
  if (!h) {
    Failed(why);
    return nullptr;
  }
  return std::make_unique<Win32Memory>(std::move(h));
}

std::string Win32Processes::ImagePath(ProcessId pid) {
  UniqueHandle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!h) return {};
  std::wstring path(32768, L'\0');
  DWORD n = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(h.get(), 0, path.data(), &n)) return {};
  return Utf8(std::wstring_view(path.data(), n));
}

bool Win32Processes::SameImage(ProcessId a, ProcessId b) {
  const std::string first = ImagePath(a), second = ImagePath(b);
  return !first.empty() && !second.empty() && SamePath(first, second);
}

bool Win32Processes::End(ProcessId pid) {
  const UniqueHandle h(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  return h && ::TerminateProcess(h.get(), 1);
}

std::string FolderClaimName(const std::string& folder) {
  // A mutex name takes no backslashes, so the folder goes in as a hash.
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (char c : folder) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Local\\qova-game-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

bool Win32Power::ShutDown(std::string& reason) {
  if (const char* dry = std::getenv("QOVA_SHUTDOWN_DRY_RUN"); dry && *dry) return true;
  // A program may shut the system down only with the shut-down privilege
  // enabled in its token.
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
    reason = "OpenProcessToken: " + LastErrorText();
    return false;
  }
  UniqueHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid) ||
      !::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) ||
      ::GetLastError() != ERROR_SUCCESS) {
    reason = "the shut-down privilege: " + LastErrorText();
    return false;
  }
  if (!::ExitWindowsEx(EWX_SHUTDOWN | EWX_POWEROFF, SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_FLAG_PLANNED)) {
    reason = "ExitWindowsEx: " + LastErrorText();
    return false;
  }
  return true;
}

bool Win32Power::StartAgain(std::string&) {
  again_ = true;
  return true;
}

bool Win32Power::AfterRun(std::string& reason) {
  if (!again_) return true;
  wchar_t path[MAX_PATH * 2];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  if (n == 0 || n >= MAX_PATH * 2) {
    reason = "GetModuleFileName: " + LastErrorText();
    return false;
  }
  const std::string program = Utf8(path);
  // The new run waits a moment for this one's claim on the folder, which
  // goes with this process.
  const std::string line = "\"" + program + "\"" + (arguments_.empty() ? "" : " " + arguments_);
  return StartProcess({program, line, ProgramFolder(), 0, false, true}, &reason).has_value();
}

bool Win32Processes::ClaimFolder(const std::string& folder) {
  UniqueHandle claim(::CreateMutexA(nullptr, FALSE, FolderClaimName(folder).c_str()));
  if (!claim) return true;  // no way to tell: never keep a cabinet from starting
  // Abandoned by a qova that died: ours now. Held by the watcher of one
  // for a moment: ours once it has put the desktop back.
  const DWORD r = ::WaitForSingleObject(claim.get(), kFolderClaimWaitMs);
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return false;
  folder_claim_ = std::move(claim);
  return true;
}

void Win32Processes::NoCrashBoxes() {
  // A child inherits the error mode of the process that starts it, unless
  // it is started with CREATE_DEFAULT_ERROR_MODE, which StartProcess does
  // not give: the game's crash then ends its process with the exception
  // code instead of waiting in Windows' error box.
  ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);
}

// ---- files

bool Win32Files::IsNormalFile(const std::string& path) {
  WIN32_FIND_DATAW fd;
  UniqueFind f(::FindFirstFileW(Wide(path).c_str(), &fd));
  if (!f) return false;
  constexpr DWORD kNotNormal = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  return (fd.dwFileAttributes & kNotNormal) == 0;
}

bool Win32Files::IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {
constexpr std::uint64_t kLargestFile = 1ULL << 30;  // no file of ours comes near
}  // namespace

std::optional<std::string> Win32Files::ReadAll(const std::string& path) { return ReadWholeFile(path, kLargestFile); }

FileRead Win32Files::Read(const std::string& path) {
  FileRead read;
  DWORD error = 0;
  if (std::optional<std::string> bytes = ReadWholeFile(path, kLargestFile, &read.reason, &error)) {
    read.status = ReadStatus::kRead;
    read.bytes = std::move(*bytes);
    return read;
  }
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: read.status = ReadStatus::kMissing; break;
    // Opened by another program without sharing it, or a part of it locked.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: read.status = ReadStatus::kInUse; break;
    default: read.status = ReadStatus::kUnreadable; break;
  }
  return read;
}

bool Win32Files::WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) {
  const std::string temp = path + ".new";
  const std::wstring wide_path = Wide(path), wide_temp = Wide(temp);
  auto fail = [&](const std::string& what, DWORD error = ::GetLastError()) {
    if (failure) *failure = {what, LastErrorText(error)};
    return false;
  };
  // A read-only file stays as it is, as a direct write would leave it (the
  // rename would replace it on some systems).
  const DWORD attributes = ::GetFileAttributesW(wide_path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return fail("Could not replace " + path, ERROR_ACCESS_DENIED);

  UniqueFile f(
      ::CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return fail("Could not create " + temp);
  // Until it has replaced `path`, the temporary file goes again on every way
  // out; closed first, as nobody may delete a file we hold open unshared.
  ScopeGuard remove_temp([&] {
    f.reset();
    ::DeleteFileW(wide_temp.c_str());
  });
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!::WriteFile(f.get(), bytes.data() + done, want, &put, nullptr) || put == 0)
      return fail("Could not write " + temp);
    done += put;
  }
  if (!::FlushFileBuffers(f.get())) return fail("Could not flush " + temp);
  f.reset();
  // Another program reading the file (a scanner, a backup) holds it for a
  // moment: the move is tried a few times before it counts as failed.
  for (int tries = 1;; ++tries) {
    if (::MoveFileExW(wide_temp.c_str(), wide_path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    const DWORD error = ::GetLastError();
    if (tries == 5 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
      return fail("Could not replace " + path, error);
    ::Sleep(10);
  }
  remove_temp.dismiss();
  return true;
}

WriteCheck Win32Files::WhyCannotWrite(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return {WriteBlock::kFolderInItsPlace, ""};
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return {WriteBlock::kReadOnly, ""};
  // WriteAtomic writes its new file beside the old one first; whether the
  // folder takes one is known only by trying. The trial file goes when it
  // closes.
  const UniqueFile trial(::CreateFileW(Wide(path + ".new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!trial && ::GetLastError() != ERROR_FILE_EXISTS) return {WriteBlock::kFolderRefuses, LastErrorText()};
  return {};
}

struct Win32Files::Writer {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void(FilePort&)>> work;
  bool stop = false;
  // The writer's own port: stateless calls, safe on its thread.
  Win32Files files;
  std::thread thread;
};

Win32Files::~Win32Files() {
  if (!writer_) return;
  {
    const std::lock_guard<std::mutex> hold(writer_->lock);
    writer_->stop = true;
  }
  writer_->wake.notify_one();
  // It finishes what it holds, or the process's end stops it.
  writer_->thread.detach();
}

void Win32Files::StartWriter() {
  if (!writer_) {
    writer_ = std::make_shared<Writer>();
    writer_->thread = std::thread([writer = writer_] {
      std::unique_lock<std::mutex> hold(writer->lock);
      for (;;) {
        writer->wake.wait(hold, [&] { return writer->stop || !writer->work.empty(); });
        if (writer->work.empty()) return;
        std::function<void(FilePort&)> next = std::move(writer->work.front());
        writer->work.pop_front();
        hold.unlock();
        next(writer->files);
        hold.lock();
      }
    });
  }
}

void Win32Files::WriteLater(std::function<void(FilePort&)> work) {
  StartWriter();
  {
    const std::lock_guard<std::mutex> hold(writer_->lock);
    writer_->work.push_back(std::move(work));
  }
  writer_->wake.notify_one();
}

// ---- clock and dialogs

Date Win32Clock::Today() {
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay};
}

LocalTime Win32Clock::LocalNow() {
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  return {{t.wYear, t.wMonth, t.wDay}, t.wHour, t.wMinute, t.wSecond};
}

std::int64_t Win32Clock::NowMs() { return static_cast<std::int64_t>(::GetTickCount64()); }

std::int64_t Win32Clock::UnixSeconds() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // 100 ns units since 1601-01-01 UTC; 1970 came 11644473600 s later.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

void Win32Dialogs::Message(const std::string& text, const std::string& title) {
  ShowMessage(nullptr, text, title, MB_OK | MB_SETFOREGROUND);
}

namespace {

// The box of this thread that a Notice shows, found by the timer that ends it.
BOOL CALLBACK CloseNoticeBox(HWND w, LPARAM) {
  char name[16] = {};
  ::GetClassNameA(w, name, sizeof name);
  if (std::strcmp(name, "#32770") == 0) ::PostMessageA(w, WM_COMMAND, IDOK, 0);
  return TRUE;
}

void CALLBACK NoticeTimeUp(HWND, UINT, UINT_PTR, DWORD) {
  ::EnumThreadWindows(::GetCurrentThreadId(), CloseNoticeBox, 0);
}

}  // namespace

void Win32Dialogs::Notice(const std::string& text, const std::string& title, int seconds) {
  // The box's own message loop runs the thread's timer, which presses OK.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, NoticeTimeUp);
  ShowMessage(nullptr, text, title, MB_OK | MB_SETFOREGROUND | MB_TOPMOST);
  if (timer) ::KillTimer(nullptr, timer);
}

}  // namespace qova::win32
