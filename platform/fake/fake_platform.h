// A stateful stand-in for the system, for unit tests of the core. It keeps
// the state a real system would (windows and their styles, keys down, process
// memory, files) so tests assert outcomes ("C is down", "InputBits holds 4")
// rather than call counts; it also records the calls whose order matters.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ports/ports.h"
#include "settings/log_queue.h"

namespace qova::fake {

struct FakeWindow {
  std::string window_class;
  std::string title;
  ProcessId owner = 0;
  std::int32_t style = 0;
  bool has_menu = false;
  bool visible = true;
  Rect rect;
};

class FakeMemory {
 public:
  // Bytes that exist, zeroed; everything else is unmapped and fails to read
  // or write.
  void Map(std::uint32_t address, std::size_t length) {
    std::uint64_t first = address, end = first + length;
    // Regions that overlap or touch the new one become one with it.
    auto it = regions_.upper_bound(address);
    if (it != regions_.begin() && std::prev(it)->first + std::prev(it)->second.size() >= first) --it;
    std::vector<std::pair<std::uint64_t, std::vector<unsigned char>>> merged;
    while (it != regions_.end() && it->first <= end) {
      first = std::min<std::uint64_t>(first, it->first);
      end = std::max<std::uint64_t>(end, it->first + it->second.size());
      merged.emplace_back(it->first, std::move(it->second));
      it = regions_.erase(it);
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(end - first), 0);
    for (auto& [start, old] : merged) std::copy(old.begin(), old.end(), bytes.begin() + (start - first));
    std::fill_n(bytes.begin() + (address - first), length, 0);
    regions_[static_cast<std::uint32_t>(first)] = std::move(bytes);
  }
  // A read that runs into unmapped bytes fills what it could and fails.
  bool Read(std::uint32_t address, void* into, std::size_t length) const {
    ++reads;
    const auto [at, available] = Find(address);
    const std::size_t n = std::min(length, available);
    if (n) std::memcpy(into, at, n);
    return n == length;
  }
  bool Write(std::uint32_t address, const void* from, std::size_t length) {
    const auto [at, available] = Find(address);
    if (available < length) return false;
    std::memcpy(const_cast<unsigned char*>(at), from, length);
    ++writes;
    return true;
  }
  template <class T>
  T Get(std::uint32_t address) const {
    T value{};
    Read(address, &value, sizeof value);
    return value;
  }
  template <class T>
  void Set(std::uint32_t address, T value) {
    if (Find(address).second < sizeof value) Map(address, sizeof value);
    const auto [at, available] = Find(address);
    std::memcpy(const_cast<unsigned char*>(at), &value, sizeof value);
  }
  int writes = 0;
  mutable int reads = 0;  // read calls, failed ones included

 private:
  // The mapped byte at `address` and how many follow it, itself included.
  std::pair<const unsigned char*, std::size_t> Find(std::uint32_t address) const {
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin()) return {nullptr, 0};
    --it;
    const std::uint64_t offset = address - it->first;
    if (offset >= it->second.size()) return {nullptr, 0};
    return {it->second.data() + offset, it->second.size() - static_cast<std::size_t>(offset)};
  }
  // Disjoint, never touching: runs of mapped bytes by their first address.
  std::map<std::uint32_t, std::vector<unsigned char>> regions_;
};

class FakeSystem final : public WindowPort,
                         public KeyboardPort,
                         public ProcessPort,
                         public FilePort,
                         public ClockPort,
                         public DialogPort,
                         public ShellPort,
                         public PicturePort,
                         public JoystickPort,
                         public LogPort,
                         public AccessibilityPort,
                         public ServiceScreenPort,
                         public TickPort,
                         public PowerPort {
 public:
  // ---- windows
  std::map<Hwnd, FakeWindow> windows;
  ScreenSize screen{1920, 1080};
  std::pair<int, int> cursor{-1, -1};
  std::vector<std::string> log;  // ordered record of calls whose order matters

  Hwnd Find(const char* window_class, const char* title) override {
    for (auto& [h, w] : windows) {
      if (!EqualsNoCase(w.window_class, window_class)) continue;
      if (title && w.title != title) continue;
      return h;
    }
    return 0;
  }
  std::vector<Hwnd> FindAll(const char* window_class) override {
    std::vector<Hwnd> all;
    for (auto& [h, w] : windows)
      if (EqualsNoCase(w.window_class, window_class)) all.push_back(h);
    return all;
  }
  Hwnd active = 0;
  bool activation_refused = false;  // a window that never takes the focus
  bool HasFocus(Hwnd h) override { return active == h && !activation_refused && !Hung(h); }
  Hwnd Foreground() override { return active; }
  bool front_refused = false;  // the system does not let us
  bool input_fails = false;     // the input event that earns the front does not go out
  bool BringToFront(Hwnd h, std::string& input_failure) override {
    log.push_back("BringToFront " + std::to_string(h));
    if (input_fails) input_failure = "Access is denied.";
    if (front_refused) return false;
    active = h;
    return true;
  }
  void PostClose(Hwnd h) override {
    log.push_back("PostClose " + std::to_string(h));
    Close(h);
  }
  bool Exists(Hwnd h) override { return windows.count(h) > 0; }
  // The window closed, as its owner does on Alt+F4 or the close command: a
  // game whose window closes ends. A hung game's window does nothing.
  std::vector<Hwnd> closed;
  void Close(Hwnd h) {
    if (Hung(h)) return;
    auto it = windows.find(h);
    if (it == windows.end()) return;
    const ProcessId owner = it->second.owner;
    windows.erase(it);
    closed.push_back(h);
    if (auto p = processes.find(owner); p != processes.end() && p->second.ends_with_window) p->second.running = false;
  }
  bool Hung(Hwnd h) {
    auto it = windows.find(h);
    if (it == windows.end()) return false;
    auto p = processes.find(it->second.owner);
    return p != processes.end() && p->second.hung;
  }
  ProcessId OwnerProcess(Hwnd h) override {
    auto it = windows.find(h);
    return it == windows.end() ? 0 : it->second.owner;
  }
  // The game's window answers while its process is not hung.
  int answer_looks = 0;
  bool Answered(Hwnd h) override {
    ++answer_looks;
    return windows.count(h) && !Hung(h);
  }
  // Windows that refuse to be placed, restyled or lose their menu.
  std::set<Hwnd> placing_fails;
  bool SetPos(Hwnd h, Hwnd, int x, int y, int cx, int cy, unsigned flags, std::string* why) override {
    log.push_back("SetPos " + std::to_string(h) + " " + std::to_string(x) + "," + std::to_string(y) +
                  " flags " + std::to_string(flags));
    auto it = windows.find(h);
    if (it == windows.end() || placing_fails.count(h)) {
      if (why) *why = "Access is denied.";
      return false;
    }
    Rect& r = it->second.rect;
    if (!(flags & swp::kNoMove)) {
      int w = r.right - r.left, hh = r.bottom - r.top;
      r = {x, y, x + w, y + hh};
    }
    if (!(flags & swp::kNoSize)) {
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    if (flags & swp::kHideWindow) it->second.visible = false;
    if (flags & swp::kShowWindow) it->second.visible = true;
    return true;
  }
  // WS_VISIBLE as the window is shown or hidden now.
  std::int32_t GetStyle(Hwnd h) override {
    auto it = windows.find(h);
    if (it == windows.end()) return 0;
    return (it->second.style & ~kWsVisible) | (it->second.visible ? kWsVisible : 0);
  }
  bool SetStyle(Hwnd h, std::int32_t style, std::string* why) override {
    auto it = windows.find(h);
    if (it == windows.end() || placing_fails.count(h)) {
      if (why) *why = "Access is denied.";
      return false;
    }
    it->second.style = style;
    return true;
  }
  bool RemoveMenu(Hwnd h, std::string* why) override {
    auto it = windows.find(h);
    if (it == windows.end() || placing_fails.count(h)) {
      if (why) *why = "Access is denied.";
      return false;
    }
    it->second.has_menu = false;
    return true;
  }
  std::optional<Rect> GetRect(Hwnd h) override {
    auto it = windows.find(h);
    if (it == windows.end()) return std::nullopt;
    return it->second.rect;
  }
  void SetCursorPos(int x, int y) override { cursor = {x, y}; }
  // Without monitors of its own, one primary monitor of `screen`'s size.
  std::vector<MonitorInfo> monitors;
  std::vector<MonitorInfo> Monitors() override {
    if (!monitors.empty()) return monitors;
    return {{"Fake Screen", "", {0, 0, screen.width, screen.height}, true}};
  }

  // ---- keyboard
  std::set<int> held;        // keys the user holds
  std::set<int> synthetic;   // keys our synthetic events left down
  std::vector<std::pair<int, bool>> sent;  // every synthetic event: key, release
  // As the system's key state shows them, qova's own events among them
  // (they are keys the system holds down like any other).
  bool shows_synthetic = false;
  // Every look asks for the keys it wants: a key asked for by nobody never
  // shows, as on the system.
  KeyStates HeldKeys(const KeyStates& wanted) override {
    KeyStates states;
    for (int vk : held)
      if (vk > 0 && vk < 256) states.set(static_cast<std::size_t>(vk));
    if (shows_synthetic)
      for (int vk : synthetic)
        if (vk > 0 && vk < 256) states.set(static_cast<std::size_t>(vk));
    if (key_filter) states |= key_filter->TakeHeld();
    return states & wanted;
  }
  // The keyboard hook while locked: every key typed passes it first.
  std::shared_ptr<KeyFilter> key_filter;
  bool lock_fails = false;
  int locks = 0;
  bool Lock(std::shared_ptr<KeyFilter> filter, std::string& reason) override {
    if (lock_fails) {
      reason = "Access is denied.";
      return false;
    }
    ++locks;
    key_filter = std::move(filter);
    return true;
  }
  void Unlock() override { key_filter.reset(); }
  // Every key event typed that reached the window in front: the key, up,
  // and the window.
  struct Reached {
    int vk;
    bool up;
    Hwnd window;
  };
  std::vector<Reached> reached;
  // A key typed at the keyboard (or put in by another program): through
  // the hook while locked; what passes is down for the system and reaches
  // the window in front. A left or right Shift, Ctrl or Alt is down as the
  // plain key too.
  void Type(int vk, bool up, bool injected = false) {
    if (key_filter && key_filter->Swallow({vk, up, false, injected, false})) return;
    reached.push_back({vk, up, active});
    const int plain = vk >= 0xA0 && vk <= 0xA5 ? 0x10 + (vk - 0xA0) / 2 : 0;
    for (int k : {vk, plain})
      if (k) {
        if (up) held.erase(k);
        else held.insert(k);
      }
  }
  bool ReachedWindow(int vk) const {
    return std::any_of(reached.begin(), reached.end(), [&](const Reached& r) { return r.vk == vk; });
  }
  bool alt_f4_lost = false;  // the Alt is let go on the way, as a focus change can do
  bool sends_fail = false;   // the system takes no synthetic event
  // The next call takes only this many of its events (<0: all), as a call
  // made as the desktop is switched would.
  int sends_cut = -1;
  // The events of each call, in their calls.
  std::vector<std::vector<std::pair<int, bool>>> send_calls;
  std::size_t Send(std::span<const KeyEvent> events) override {
    send_calls.emplace_back();
    std::size_t went = 0;
    const int cut = std::exchange(sends_cut, -1);
    for (const KeyEvent& e : events) {
      const int vk = e.vk;
      const bool release = e.release;
      if (sends_fail || (cut >= 0 && went == static_cast<std::size_t>(cut))) {
        log.push_back(std::string("refused ") + (release ? "up " : "down ") + std::to_string(vk));
        return went;
      }
      sent.emplace_back(vk, release);
      send_calls.back().emplace_back(vk, release);
      log.push_back(std::string(release ? "up " : "down ") + std::to_string(vk));
      if (release) synthetic.erase(vk); else synthetic.insert(vk);
      // The focused window's default handling of Alt+F4.
      if (vk == 0x73 && !release && synthetic.count(0x12) && !alt_f4_lost && active) Close(active);
      ++went;
    }
    return went;
  }

  // ---- processes
  struct FakeProcess {
    std::string image;
    bool running = true;
    bool openable = true;
    bool hung = false;  // answers no window message
    bool ends_with_window = true;  // ends when its window closes
    bool endable = true;  // End() ends it; false: the system refuses (access denied)
    std::uint32_t exit_code = 0;
    FakeMemory memory;
  };
  std::map<ProcessId, FakeProcess> processes;
  struct StartCall {
    std::string executable, command_line, directory;
  };
  std::vector<StartCall> starts;
  ProcessId next_pid = 100;
  bool start_fails = false;
  // Runs when a process is started, so a test can give it a window.
  std::function<void(ProcessId)> on_start;
  // How many of the loop's waits a started game survives before it ends
  // (-1: forever).
  int game_lifetime_waits = -1;
  int waits = 0;
  // Runs on every wait on the game, so a test can act while qova waits.
  std::function<void()> on_wait;

  // The game's process as the port gives it: it asks the process table.
  class GameProc final : public GameProcess {
   public:
    GameProc(FakeSystem& s, ProcessId p) : s_(s), p_(p) {}
    ProcessId id() const override { return p_; }
    bool Ended() override { return !s_.processes[p_].running; }
    std::optional<std::uint32_t> ExitCode() override {
      const FakeProcess& p = s_.processes[p_];
      if (p.running) return std::nullopt;
      return p.exit_code;
    }
    bool End() override { return s_.End(p_); }
    std::uintptr_t WaitHandle() const override { return p_; }

   private:
    FakeSystem& s_;
    ProcessId p_;
  };
  std::unique_ptr<GameProcess> Start(const std::string& executable, const std::string& command_line,
                                     const std::string& directory, Failure* failure) override {
    starts.push_back({executable, command_line, directory});
    log.push_back("Start " + command_line);
    if (start_fails) {
      if (failure) *failure = {"Could not start " + executable, "The system cannot find the file specified."};
      return nullptr;
    }
    ProcessId pid = next_pid++;
    processes[pid].image = executable;
    if (on_start) on_start(pid);
    return std::make_unique<GameProc>(*this, pid);
  }
  class Memory final : public ProcessMemory {
   public:
    Memory(FakeSystem& s, ProcessId p) : s_(s), p_(p) {}
    bool Read(std::uint32_t a, void* into, std::size_t n) override {
      auto it = s_.processes.find(p_);
      return it != s_.processes.end() && it->second.memory.Read(a, into, n);
    }
    bool Write(std::uint32_t a, const void* from, std::size_t n) override {
      auto it = s_.processes.find(p_);
      return it != s_.processes.end() && it->second.memory.Write(a, from, n);
    }

   private:
    FakeSystem& s_;
    ProcessId p_;
  };
  std::unique_ptr<ProcessMemory> OpenMemory(ProcessId pid, std::string* why) override {
    auto it = processes.find(pid);
    if (it == processes.end() || !it->second.openable) {
      if (why) *why = "Access is denied.";
      return nullptr;
    }
    return std::make_unique<Memory>(*this, pid);
  }
  std::string ImagePath(ProcessId pid) override {
    auto it = processes.find(pid);
    return it == processes.end() ? std::string() : it->second.image;
  }
  bool SameImage(ProcessId a, ProcessId b) override {
    const std::string first = ImagePath(a), second = ImagePath(b);
    return !first.empty() && Lower(first) == Lower(second);
  }
  // The process ends, and its windows with it.
  bool End(ProcessId pid) override {
    log.push_back("End " + std::to_string(pid));
    auto it = processes.find(pid);
    if (it == processes.end() || !it->second.running || !it->second.endable) return false;
    it->second.running = false;
    it->second.exit_code = 1;
    for (auto w = windows.begin(); w != windows.end();)
      w = w->second.owner == pid ? windows.erase(w) : std::next(w);
    return true;
  }
  bool folder_claimed_elsewhere = false;
  std::vector<std::string> claims;
  bool ClaimFolder(const std::string& folder) override {
    claims.push_back(folder);
    return !folder_claimed_elsewhere;
  }
  bool no_crash_boxes = false;
  void NoCrashBoxes() override {
    no_crash_boxes = true;
    log.push_back("NoCrashBoxes");
  }

  // ---- files (paths compared without regard to letter case, as on Windows)
  std::map<std::string, std::string> files;
  std::set<std::string> hidden_files;
  // There, but every read fails (its rights deny us, say).
  std::set<std::string> unreadable_files;
  bool writes_fail = false;
  bool IsNormalFile(const std::string& path) override {
    auto key = Lower(path);
    return files.count(key) > 0 && !hidden_files.count(key);
  }
  std::set<std::string> folders;
  bool IsFolder(const std::string& path) override { return folders.count(Lower(path)) > 0; }
  // Held open by another program without sharing until the clock reaches
  // the time given: every read meanwhile finds it in use.
  std::map<std::string, std::int64_t> held_until_ms;
  void Hold(const std::string& path, std::int64_t ms) { held_until_ms[Lower(path)] = now_ms + ms; }
  std::optional<std::string> ReadAll(const std::string& path) override {
    FileRead read = Read(path);
    if (read.status != ReadStatus::kRead) return std::nullopt;
    return std::move(read.bytes);
  }
  FileRead Read(const std::string& path) override {
    const std::string key = Lower(path);
    auto it = files.find(key);
    if (it == files.end()) return {ReadStatus::kMissing, "", "The system cannot find the file specified."};
    if (auto until = held_until_ms.find(key); until != held_until_ms.end() && now_ms < until->second)
      return {ReadStatus::kInUse, "",
              "The process cannot access the file because it is being used by another process."};
    if (unreadable_files.count(key)) return {ReadStatus::kUnreadable, "", "Access is denied."};
    return {ReadStatus::kRead, it->second, ""};
  }
  // Folders (lower-cased) in which every write fails, with the system's reason.
  std::map<std::string, std::string> folders_refusing_writes;
  bool WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) override {
    log.push_back("WriteAtomic " + path);
    if (writes_fail) {
      if (failure) *failure = {"Could not write " + path, "Access is denied."};
      return false;
    }
    const std::size_t slash = path.find_last_of('\\');
    if (auto it = folders_refusing_writes.find(Lower(path.substr(0, slash == std::string::npos ? 0 : slash)));
        it != folders_refusing_writes.end()) {
      if (failure) *failure = {"Could not write " + path, it->second};
      return false;
    }
    // A file held open without sharing cannot be replaced either.
    if (auto until = held_until_ms.find(Lower(path)); until != held_until_ms.end() && now_ms < until->second) {
      if (failure)
        *failure = {"Could not replace " + path,
                    "The process cannot access the file because it is being used by another process."};
      return false;
    }
    files[Lower(path)] = std::string(bytes);
    return true;
  }
  // What WhyCannotWrite finds: read-only files, and folders that take no
  // new file (with the system's reason), by path.
  std::set<std::string> read_only_files;
  std::map<std::string, std::string> folders_refusing_files;
  WriteCheck WhyCannotWrite(const std::string& path) override {
    if (IsFolder(path)) return {WriteBlock::kFolderInItsPlace, ""};
    if (read_only_files.count(Lower(path))) return {WriteBlock::kReadOnly, ""};
    const std::size_t slash = path.find_last_of('\\');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    if (auto it = folders_refusing_files.find(Lower(folder)); it != folders_refusing_files.end())
      return {WriteBlock::kFolderRefuses, it->second};
    return {};
  }
  // The writer off the loop. With write_ms 0 a piece of work runs inside
  // the call; otherwise each runs, in turn, once write_ms of the clock has
  // passed since the one before finished (or since it was handed over), at
  // a pass of the loop; writes_stuck holds them all until it is cleared.
  int write_ms = 0;
  bool writes_stuck = false;
  struct PendingWork {
    std::function<void(FilePort&)> work;
    std::int64_t handed_ms;
  };
  std::deque<PendingWork> pending_writes;
  std::int64_t writer_free_ms = 0;
  void WriteLater(std::function<void(FilePort&)> work) override {
    log.push_back("WriteLater");
    pending_writes.push_back({std::move(work), now_ms});
    RunDueWrites();
  }
  // Runs every piece of work whose time has come.
  void RunDueWrites() {
    RunDueLog();
    while (!writes_stuck && !pending_writes.empty()) {
      const std::int64_t starts_ms = std::max(pending_writes.front().handed_ms, writer_free_ms);
      if (now_ms < starts_ms + write_ms) return;
      PendingWork next = std::move(pending_writes.front());
      pending_writes.pop_front();
      writer_free_ms = starts_ms + write_ms;
      next.work(*this);
    }
  }
  void PutFile(const std::string& path, std::string content) { files[Lower(path)] = std::move(content); }
  std::string* File(const std::string& path) {
    auto it = files.find(Lower(path));
    return it == files.end() ? nullptr : &it->second;
  }

  // ---- clock
  // The wall clock, in seconds since 1970: it moves with now_ms from this
  // second on, and tests may set it.
  std::int64_t unix_seconds_at_start = 1797000000;
  std::int64_t UnixSeconds() override { return unix_seconds_at_start + (now_ms - 1000000) / 1000; }
  Date today{2026, 12, 16};
  // The monotonic clock: tests and the loop's passes move it.
  std::int64_t now_ms = 1000000;
  // The local time of day on `today`; tests move it, and the date, by hand.
  int local_hour = 12, local_minute = 0, local_second = 0;
  Date Today() override { return today; }
  LocalTime LocalNow() override { return {today, local_hour, local_minute, local_second}; }
  std::int64_t NowMs() override { return now_ms; }

  // ---- dialogs
  std::vector<std::pair<std::string, std::string>> messages;  // text, title
  // Runs while a box is up, as the events a box's own loop dispatches.
  std::function<void()> on_box;
  void Message(const std::string& text, const std::string& title) override {
    messages.emplace_back(text, title);
    log.push_back("Message " + title + ": " + text);
    if (on_box) on_box();
  }
  std::vector<int> notice_seconds;  // how long each self-closing box stays
  void Notice(const std::string& text, const std::string& title, int seconds) override {
    notice_seconds.push_back(seconds);
    Message(text, title);
  }

  // ---- shell and its loop: each pass of the loop lasts 1 ms of the clock
  std::map<TimerId, bool> timers;
  std::map<TimerId, std::int64_t> timer_due;
  int pumps = 0;  // passes of the loop that went on to the events
  std::function<void()> on_pump;
  Hwnd main_window = 1;
  bool covers_screen = false;
  bool raised = false;
  bool editor_shown = false;
  std::optional<ProcessId> watched;  // the game the loop waits on
  bool watch_fails = false;
  std::optional<int> quit;  // EndProgram's code, until the loop takes it
  // A run that does not end by this many passes is a test's fault.
  int max_passes = 1000000;
  static int Interval(TimerId id) { return id == TimerId::kStart ? 500 : 1; }
  void EnableTimer(TimerId id, bool enabled) override {
    if (enabled && !timers[id]) timer_due[id] = now_ms + Interval(id);
    timers[id] = enabled;
  }
  bool TimerEnabled(TimerId id) { return timers[id]; }
  bool WatchGame(GameProcess& game) override {
    if (watch_fails || !processes.count(game.id())) return false;
    watched = game.id();
    return true;
  }
  void EndProgram(int exit_code) override {
    log.push_back("EndProgram");
    if (!quit) quit = exit_code;
  }
  int Run(LoopHandlers& handlers) override {
    for (int passes = 0; !handlers.EndRequested(); ++passes) {
      if (passes >= max_passes) throw std::runtime_error("the run never ended");
      Pass(handlers);
    }
    return RunEnd(handlers);
  }
  // Runs between the passes of the end, as a test's way to act meanwhile
  // (the session ends, a write finishes).
  std::function<void()> on_end_pass;
  // The end's steps, one look per pass of 1 ms, until the last has run; the
  // exit code.
  int RunEnd(LoopHandlers& handlers) {
    for (int passes = 0;; ++passes) {
      if (passes >= max_passes) throw std::runtime_error("the end never ended");
      RunDueWrites();
      if (auto code = handlers.EndStep()) return *code;
      now_ms += 1;
      if (on_end_pass) on_end_pass();
    }
  }
  // WM_QUERYENDSESSION, then WM_ENDSESSION, as the shell delivers them:
  // once the session ends, the end runs to its last step before the
  // handler returns (the clock moving 1 ms between looks, as the shell
  // sleeps). False when the query was refused.
  bool EndSession(LoopHandlers& handlers, bool ending = true) {
    log.push_back("EndSession");
    const bool may = handlers.OnQueryEndSession();
    handlers.OnEndSession(ending);
    if (!ending || !handlers.EndRequested()) return may;
    for (int passes = 0; !handlers.EndStep(); ++passes) {
      if (passes >= max_passes) throw std::runtime_error("the end never ended");
      now_ms += 1;
      RunDueWrites();
    }
    return may;
  }
  // One pass of the loop: 1 ms on the game's process (a wait, when a game is
  // watched), then every pending event: EndProgram, the controller's
  // change, the due timers, each handled only while no end is asked for.
  void Pass(LoopHandlers& handlers) {
    now_ms += 1;
    RunDueWrites();
    if (watched) {
      ++waits;
      if (on_wait) on_wait();
      if (game_lifetime_waits >= 0 && waits > game_lifetime_waits) processes[*watched].running = false;
      if (!processes[*watched].running) {
        watched.reset();
        handlers.OnGameEnded(false);
        return;
      }
    }
    ++pumps;
    if (on_pump) on_pump();
    if (quit) handlers.OnQuit(*std::exchange(quit, std::nullopt));
    if (!handlers.EndRequested()) OnTicks([&] { DispatchJoystickChange(); });
    for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin}) {
      if (handlers.EndRequested() || !timers[id] || now_ms < timer_due[id]) continue;
      timer_due[id] += Interval(id);
      if (timer_due[id] <= now_ms) timer_due[id] = now_ms + Interval(id);
      if (id == TimerId::kStart) handlers.OnTimer(id);
      else OnTicks([&] { handlers.OnTimer(id); });
    }
    if (!handlers.EndRequested()) handlers.OnPass();
  }

  // ---- the tick's thread. By default there is none: orders and news run at
  // once, as if the ticks shared the window thread. With separate_ticks the
  // ticks, the controllers' changes and the orders run as on a thread of
  // their own, whose news waits for the window side's RunNews; Tick runs
  // the tick's thread alone, so that a test puts the two sides' steps in
  // the order it wants.
  bool separate_ticks = false;
  std::vector<std::function<void()>> news;
  int orders = 0;  // orders given
  void Order(const std::function<void()>& order) override {
    ++orders;
    OnTicks(order);
  }
  void Tell(std::function<void()> told) override {
    if (separate_ticks && ticking_ > 0) news.push_back(std::move(told));
    else told();
  }
  void RunNews() override {
    std::vector<std::function<void()>> batch;
    batch.swap(news);
    for (auto& told : batch) told();
  }
  // One look of the tick's thread, the clock 1 ms on: the controllers'
  // change, then the poll tick when it is on and due.
  void Tick(LoopHandlers& handlers) {
    now_ms += 1;
    OnTicks([&] {
      DispatchJoystickChange();
      for (TimerId id : {TimerId::kWFExit, TimerId::kSpin}) {
        if (!timers[id] || now_ms < timer_due[id]) continue;
        timer_due[id] = now_ms + Interval(id);
        handlers.OnTimer(id);
      }
    });
  }
  // Whether the tick's thread is at work now.
  bool ticking() const { return ticking_ > 0; }
  // The controller's change, delivered as the loop does; for tests of the
  // handlers alone.
  void PumpEvents() {
    ++pumps;
    if (on_pump) on_pump();
    DispatchJoystickChange();
  }
  Hwnd MainWindow() override { return main_window; }
  void CoverScreen(const Rect& where) override {
    covers_screen = true;
    covered = where;
  }
  Rect covered;
  void RaiseMainWindow() override { raised = true; }
  void ShowEditor() override { editor_shown = true; }
  bool desktop_guarded = false;
  // What the watcher would put back, as it was handed over.
  std::vector<AccessFlags> guarded_flags;
  void GuardDesktop(const std::vector<AccessFlags>& put_back) override {
    desktop_guarded = true;
    guarded_flags = put_back;
    log.push_back("GuardDesktop");
  }

  // ---- pictures: a file decodes when it has a picture size here. A place
  // asked for is prepared at once; with pictures_wait only once the test
  // calls PreparePictures, and then fails if prepare_fails holds a reason.
  std::map<std::string, PictureSize> pictures;  // by lower-cased path
  std::optional<Rect> picture_shown;
  PictureTurn picture_turn = PictureTurn::kUpright;  // as last shown
  bool pictures_wait = false;
  std::optional<std::string> prepare_fails;
  std::optional<Rect> picture_preparing;
  std::vector<Rect> pictures_prepared, pictures_failed;
  int prepares = 0;       // places asked for
  int picture_shows = 0;  // shows, a turn's among them
  // Shows of a place never prepared: the window thread would have scaled
  // the picture itself.
  int shown_unprepared = 0;
  void PreparePicture(const Rect& where) override {
    ++prepares;
    picture_preparing = where;
    if (!pictures_wait) PreparePictures();
  }
  // The place asked for last is prepared (or fails) now.
  void PreparePictures() {
    if (!picture_preparing) return;
    (prepare_fails ? pictures_failed : pictures_prepared).push_back(*picture_preparing);
    picture_preparing.reset();
  }
  PictureState Prepared(const Rect& where, std::string* reason) override {
    auto has = [&](const std::vector<Rect>& places) {
      return std::find(places.begin(), places.end(), where) != places.end();
    };
    if (has(pictures_prepared)) return PictureState::kReady;
    if (!has(pictures_failed)) return PictureState::kPreparing;
    if (reason) *reason = prepare_fails.value_or("");
    return PictureState::kFailed;
  }
  std::optional<PictureSize> LoadPicture(const std::string& path, Failure* failure) override {
    log.push_back("LoadPicture " + path);
    auto it = pictures.find(Lower(path));
    if (it == pictures.end()) {
      if (failure) *failure = {"Could not load the picture " + path, "it is not a JPEG picture"};
      return std::nullopt;
    }
    return it->second;
  }
  void ShowPicture(const Rect& where, PictureTurn turn) override {
    if (std::find(pictures_prepared.begin(), pictures_prepared.end(), where) == pictures_prepared.end())
      ++shown_unprepared;
    ++picture_shows;
    picture_shown = where;
    picture_turn = turn;
  }
  // The exit bar as last drawn: its track and filled part; nullopt: hidden.
  std::optional<std::pair<Rect, Rect>> exit_bar;
  int exit_bar_draws = 0;
  void ShowExitBar(const Rect& track, const Rect& filled) override {
    exit_bar = {track, filled};
    ++exit_bar_draws;
  }
  void HideExitBar() override { exit_bar.reset(); }
  void PutPicture(const std::string& path, PictureSize size) {
    PutFile(path, "jpeg");
    pictures[Lower(path)] = size;
  }

  // ---- joystick: controllers in DirectInput's order, each keeping its place
  // (and so its instance) while unplugged; a change the user makes is
  // signalled and handled by the next event pump.
  struct FakeController {
    JoystickState state;
    JoyAxes axes{true, true};  // X and Y
    // A device that keeps its own range whatever is set: X and Y report in it.
    std::optional<JoyRange> own_range;
    std::string product = "Test Pad";
    std::string path;      // where it is plugged in, as the listing gives it
    std::string location;  // and the USB port, where the system tells it
    bool plugged = true;
    bool acquired = false;
    bool lose_next_read = false;  // the next read reports the input lost
    bool reads_fail = false;      // reads fail with another error
    bool create_fails = false;    // its device cannot be created
    int acquisitions = 0;         // successful ones
    int reads = 0;
    int polls = 0;
    Hwnd window = 0;
    JoyAxisSetup setup;
  };
  std::vector<FakeController> controllers;
  bool directinput_fails = false;
  bool create_fails = false;
  int listings = 0;
  int opened = 0;  // the 1-based number, in its listing, of the controller last opened
  std::size_t opened_index = 0;  // and its place in `controllers`
  std::vector<std::size_t> listed;  // the last listing, as places in `controllers`
  std::function<void()> joystick_handler;
  bool joystick_signalled = false;
  bool in_joystick_handler = false;

  // The instance GUID of the controller in place `i`.
  static JoyInstance InstanceAt(std::size_t i) {
    JoyInstance g{};
    g[0] = 0x51;
    g[15] = static_cast<std::uint8_t>(i + 1);
    return g;
  }
  // Listings and openings made on the caller's thread, not the port's.
  int calls_on_caller = 0;
  bool on_port_thread = false;
  std::vector<ControllerEntry> ListAttached() override {
    if (!on_port_thread) ++calls_on_caller;
    ++listings;
    log.push_back("ListAttached");
    listed.clear();
    std::vector<ControllerEntry> entries;
    if (directinput_fails) return entries;
    for (std::size_t i = 0; i < controllers.size(); ++i)
      if (controllers[i].plugged) {
        listed.push_back(i);
        entries.push_back({InstanceAt(i), controllers[i].product, controllers[i].path, controllers[i].location});
      }
    return entries;
  }
  // The system's news of devices plugged in or pulled out: TellDeviceChange
  // raises it, as WM_DEVICECHANGE does.
  std::uint64_t device_changes = 0;
  std::uint64_t DeviceChanges() override { return device_changes; }
  void TellDeviceChange() { ++device_changes; }
  void SetChangeHandler(std::function<void()> on_change) override { joystick_handler = std::move(on_change); }
  class FakeJoyDevice final : public JoystickDevice {
   public:
    FakeJoyDevice(FakeSystem& s, std::size_t i) : s_(s), i_(i) {}
    JoyRead GetState(JoystickState& state) override {
      FakeController& c = s_.controllers.at(i_);
      ++c.reads;
      if (c.lose_next_read) {
        c.lose_next_read = false;
        c.acquired = false;
        return JoyRead::kInputLost;
      }
      if (!c.acquired) return JoyRead::kNotAcquired;
      if (c.reads_fail) return JoyRead::kOther;
      state = c.state;
      return JoyRead::kOk;
    }
    bool Acquire() override {
      FakeController& c = s_.controllers.at(i_);
      if (!c.plugged) return false;
      if (!c.acquired) ++c.acquisitions;
      c.acquired = true;
      return true;
    }
    bool Poll() override {
      ++s_.controllers.at(i_).polls;
      return true;
    }

   private:
    FakeSystem& s_;
    std::size_t i_;
  };
  std::unique_ptr<JoystickDevice> Open(const JoyInstance& instance, Hwnd window, const JoyAxisSetup& setup,
                                       JoyLayout& found) override {
    std::size_t i = 0;
    while (i < controllers.size() && InstanceAt(i) != instance) ++i;
    const auto in_listing = std::find(listed.begin(), listed.end(), i);
    const int n = in_listing == listed.end() ? -1 : static_cast<int>(in_listing - listed.begin()) + 1;
    if (!on_port_thread) ++calls_on_caller;
    log.push_back("Open " + std::to_string(n));
    const JoyRange set{setup.range_min, setup.range_max};
    found = {{}, set, set};
    if (create_fails || i >= controllers.size()) return nullptr;
    FakeController& c = controllers[i];
    if (!c.plugged || c.create_fails) return nullptr;  // gone since the listing, or refused
    c.window = window;
    c.setup = setup;
    found.axes = c.axes;
    if (c.own_range) found.x = found.y = *c.own_range;
    c.acquired = true;
    ++c.acquisitions;
    opened = n;
    opened_index = i;
    return std::make_unique<FakeJoyDevice>(*this, i);
  }
  // The port's thread for listings and devices: by default each is made as
  // it is asked for, and taken on the caller's next look; with
  // `looks_wait` they wait for FinishLooks, as a slow DirectInput's do.
  bool looks_wait = false;
  int listings_asked = 0;
  std::vector<std::function<void()>> asked;
  std::deque<std::vector<ControllerEntry>> listings_made;
  std::deque<Opened> devices_made;
  void AskListing() override {
    ++listings_asked;
    log.push_back("AskListing");
    asked.push_back([this] {
      const std::size_t before = log.size();
      listings_made.push_back(ListAttached());
      log.resize(before);  // listed off the caller's thread
      log.push_back("Listed");
    });
    if (!looks_wait) FinishLooks();
  }
  std::optional<std::vector<ControllerEntry>> TakeListing() override {
    if (listings_made.empty()) return std::nullopt;
    std::vector<ControllerEntry> listing = std::move(listings_made.front());
    listings_made.pop_front();
    return listing;
  }
  void AskOpen(const JoyInstance& instance, Hwnd window, const JoyAxisSetup& setup) override {
    log.push_back("AskOpen");
    asked.push_back([this, instance, window, setup] {
      Opened made;
      made.instance = instance;
      made.device = Open(instance, window, setup, made.found);
      devices_made.push_back(std::move(made));
    });
    if (!looks_wait) FinishLooks();
  }
  std::optional<Opened> TakeOpened() override {
    if (devices_made.empty()) return std::nullopt;
    Opened made = std::move(devices_made.front());
    devices_made.pop_front();
    return made;
  }
  // The port's thread makes what was asked of it, in order.
  void FinishLooks() {
    while (!asked.empty()) {
      auto job = std::move(asked.front());
      asked.erase(asked.begin());
      on_port_thread = true;
      job();
      on_port_thread = false;
    }
  }
  // The user moves controller `n` (1-based place) into `state`.
  void MoveController(int n, const JoystickState& state) {
    controllers.at(static_cast<std::size_t>(n - 1)).state = state;
    joystick_signalled = true;
  }
  // Controller `n` loses its input; losing acquisition is a change too.
  void LoseController(int n) {
    controllers.at(static_cast<std::size_t>(n - 1)).lose_next_read = true;
    joystick_signalled = true;
  }
  // Controller `n` is pulled out: its input is lost, and it cannot be
  // acquired or listed until it is plugged back.
  void UnplugController(int n) {
    FakeController& c = controllers.at(static_cast<std::size_t>(n - 1));
    c.plugged = false;
    if (c.acquired) c.lose_next_read = true;
    c.acquired = false;
    joystick_signalled = true;
  }
  // Controller `n` is plugged back in, in `state`. Not acquired, it
  // signals nothing.
  void PlugController(int n, const JoystickState& state) {
    FakeController& c = controllers.at(static_cast<std::size_t>(n - 1));
    c.plugged = true;
    c.state = state;
  }
  template <class F>
  void OnTicks(const F& work) {
    ++ticking_;
    struct Done {
      int& count;
      ~Done() { --count; }
    } done{ticking_};
    work();
  }
  int ticking_ = 0;

  void DispatchJoystickChange() {
    if (!joystick_signalled || !joystick_handler || in_joystick_handler) return;
    joystick_signalled = false;
    in_joystick_handler = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{in_joystick_handler};
    joystick_handler();
  }

  // ---- the operator's log: its lines go through the log's queue to
  // `journal` as the writer takes them: with log_take_every_ms 0 at once,
  // otherwise at a pass of the loop once that long has passed since the
  // writer's last take; log_stuck holds them all until it is cleared.
  std::vector<std::string> journal;
  int log_take_every_ms = 0;
  bool log_stuck = false;
  LogQueue log_queue;
  std::int64_t log_taken_ms = 0;
  void Write(std::string_view event) override {
    log_queue.Hand(std::string(event));
    if (log_take_every_ms == 0) TakeLog();
  }
  bool Written() override { return log_queue.AllWritten(); }
  void TakeLog() {
    if (log_stuck) return;
    const std::vector<std::string> lines = log_queue.Take();
    journal.insert(journal.end(), lines.begin(), lines.end());
    log_queue.Written(lines.size());
    log_taken_ms = now_ms;
  }
  void RunDueLog() {
    if (now_ms >= log_taken_ms + log_take_every_ms) TakeLog();
  }
  // Whether a line of the log holds `text`.
  bool Logged(std::string_view text) const {
    return std::any_of(journal.begin(), journal.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  // ---- accessibility: each feature's flags as Windows ships them (off,
  // with their shortcut keys on and asking first)
  std::map<AccessFeature, std::uint32_t> access_flags = {
      {AccessFeature::kStickyKeys, 0x1FE}, {AccessFeature::kFilterKeys, 0x7E}, {AccessFeature::kToggleKeys, 0x3E}};
  bool access_read_fails = false;
  bool access_set_fails = false;  // as Wine's SystemParametersInfo does
  int access_sets = 0;
  std::optional<std::uint32_t> Flags(AccessFeature feature, std::string& reason) override {
    if (access_read_fails) {
      reason = "Access is denied.";
      return std::nullopt;
    }
    return access_flags[feature];
  }
  bool SetFlags(AccessFeature feature, std::uint32_t flags, std::string& reason) override {
    if (access_set_fails) {
      reason = "Call not implemented.";
      return false;
    }
    ++access_sets;
    access_flags[feature] = flags;
    return true;
  }

  // ---- the service menu: what it shows now (nullopt while it is closed)
  std::optional<ServiceView> service_view;
  Rect service_screen_rect;
  int service_shows = 0;
  void ShowService(const Rect& on, const ServiceView& view) override {
    service_screen_rect = on;
    service_view = view;
    ++service_shows;
  }
  void HideService() override { service_view.reset(); }

  // ---- the PC: what was asked of it ("shut down", "start again"), in
  // order; `power_refuses` gives the reason a refusal gives
  std::vector<std::string> power_asked;
  std::string power_refuses;
  bool ShutDown(std::string& reason) override {
    power_asked.push_back("shut down");
    log.push_back("power: shut down");
    reason = power_refuses;
    return power_refuses.empty();
  }
  bool StartAgain(std::string& reason) override {
    power_asked.push_back("start again");
    log.push_back("power: start again");
    reason = power_refuses;
    return power_refuses.empty();
  }

  Platform platform() {
    return Platform{*this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this, *this};
  }

  static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  }
  static bool EqualsNoCase(const std::string& a, const char* b) { return Lower(a) == Lower(b ? b : ""); }
};

}  // namespace qova::fake
