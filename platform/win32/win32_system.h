// The real system behind the core's ports, one class per port: windows,
// keys, processes and their memory, files, the clock and message boxes.
// Stateless wrappers of system calls (but for the folder claim); the
// program's shell (main window, the loop, timers) is in win32_shell.h.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/win32/base.h"
#include "platform/win32/handles.h"
#include "ports/ports.h"

namespace qova::win32 {

// The name of the claim on running a game from `folder`: one per folder,
// whatever its spelling's letter case.
std::string FolderClaimName(const std::string& folder);
// How long a claim held by another process is waited for before it counts
// as held: the watcher of a qova that died holds it for the moment it puts
// the desktop back.
inline constexpr DWORD kFolderClaimWaitMs = 1000;

class Win32Windows final : public WindowPort {
 public:
  Hwnd Find(const char* window_class, const char* title) override;
  std::vector<Hwnd> FindAll(const char* window_class) override;
  bool HasFocus(Hwnd) override;
  Hwnd Foreground() override;
  bool BringToFront(Hwnd, std::string& input_failure) override;
  void PostClose(Hwnd) override;
  bool Exists(Hwnd) override;
  ProcessId OwnerProcess(Hwnd) override;
  bool Answered(Hwnd) override;
  bool SetPos(Hwnd, Hwnd insert_after, int x, int y, int cx, int cy, unsigned flags, std::string* why) override;
  std::int32_t GetStyle(Hwnd) override;
  bool SetStyle(Hwnd, std::int32_t style, std::string* why) override;
  bool RemoveMenu(Hwnd, std::string* why) override;
  std::optional<Rect> GetRect(Hwnd) override;
  void SetCursorPos(int x, int y) override;
  std::vector<MonitorInfo> Monitors() override;

 private:
  // The message asked of each window and not answered yet, by the number
  // its answer comes back with.
  std::map<Hwnd, ULONG_PTR> asked_;
  ULONG_PTR last_ask_ = 0;
};

// The mark qova's own key events carry (SendInput's dwExtraInfo), by which
// the lockdown's hook lets them pass and no other program's.
inline constexpr ULONG_PTR kOwnKeyMark = 0x51F0A7E5;

class Win32Keyboard final : public KeyboardPort {
 public:
  Win32Keyboard() = default;
  ~Win32Keyboard() override { Unlock(); }
  Win32Keyboard(const Win32Keyboard&) = delete;
  Win32Keyboard& operator=(const Win32Keyboard&) = delete;

  KeyStates HeldKeys(const KeyStates& wanted) override;
  std::size_t Send(std::span<const KeyEvent> events) override;
  // The low-level keyboard hook, on a thread of its own that does nothing
  // but pump its messages: the system calls the hook through that thread's
  // queue and removes a hook that does not answer within its time
  // (LowLevelHooksTimeout), so neither the loop's work nor a modal box may
  // ever stand in its way.
  bool Lock(std::shared_ptr<KeyFilter> filter, std::string& reason) override;
  void Unlock() override;

 private:
  std::shared_ptr<KeyFilter> filter_;
  UniqueHandle hook_thread_;
  DWORD hook_thread_id_ = 0;
};

// The accessibility features' flags through SystemParametersInfo, for this
// session only.
class Win32Accessibility final : public AccessibilityPort {
 public:
  std::optional<std::uint32_t> Flags(AccessFeature feature, std::string& reason) override;
  bool SetFlags(AccessFeature feature, std::uint32_t flags, std::string& reason) override;
};

// The PC's shut-down and qova's start again, for the service menu. With
// the environment variable QOVA_SHUTDOWN_DRY_RUN set (the Wine tests set
// it), ShutDown asks the system for nothing and says it did: a test never
// shuts its machine down.
class Win32Power final : public PowerPort {
 public:
  // `arguments`: qova's command line without its own path.
  explicit Win32Power(std::string arguments) : arguments_(std::move(arguments)) {}
  bool ShutDown(std::string& reason) override;
  // Only noted: qova is started again by AfterRun, once the loop is over
  // and nothing of this run is left but its process.
  bool StartAgain(std::string& reason) override;
  // From WinMain after the loop: qova started again when asked; false,
  // with the reason, when that failed.
  bool AfterRun(std::string& reason);
  bool asked_to_start_again() const { return again_; }

 private:
  std::string arguments_;
  bool again_ = false;
};

class Win32Processes final : public ProcessPort {
 public:
  Win32Processes() = default;
  Win32Processes(const Win32Processes&) = delete;
  Win32Processes& operator=(const Win32Processes&) = delete;

  std::unique_ptr<GameProcess> Start(const std::string& executable, const std::string& command_line,
                                     const std::string& directory, Failure* failure) override;
  std::unique_ptr<ProcessMemory> OpenMemory(ProcessId, std::string* why) override;
  std::string ImagePath(ProcessId) override;
  bool SameImage(ProcessId, ProcessId) override;
  bool End(ProcessId) override;
  bool ClaimFolder(const std::string& folder) override;
  void NoCrashBoxes() override;

 private:
  // Held for the life of the process: this one runs the folder's game.
  UniqueHandle folder_claim_;
};

class Win32Files final : public FilePort {
 public:
  Win32Files() = default;
  // Work still with the writer goes on without this object: the writer
  // keeps what it needs, and a table cut short by the process's end never
  // replaces the file.
  ~Win32Files() override;
  Win32Files(const Win32Files&) = delete;
  Win32Files& operator=(const Win32Files&) = delete;

  bool IsNormalFile(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  std::optional<std::string> ReadAll(const std::string& path) override;
  FileRead Read(const std::string& path) override;
  bool WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) override;
  WriteCheck WhyCannotWrite(const std::string& path) override;
  // A thread of its own, started by StartWriter or else with the first work.
  void WriteLater(std::function<void(FilePort&)> work) override;
  // Starts the writer's thread now: starting a thread takes milliseconds,
  // which the tick that hands over the first save should not wait for.
  void StartWriter();

 private:
  struct Writer;
  std::shared_ptr<Writer> writer_;
};

class Win32Clock final : public ClockPort {
 public:
  Date Today() override;
  LocalTime LocalNow() override;
  std::int64_t NowMs() override;
  std::int64_t UnixSeconds() override;
};

class Win32Dialogs final : public DialogPort {
 public:
  void Message(const std::string& text, const std::string& title) override;
  void Notice(const std::string& text, const std::string& title, int seconds) override;
};

}  // namespace qova::win32
