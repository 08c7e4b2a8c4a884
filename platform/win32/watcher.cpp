#include "platform/win32/watcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/lockdown.h"
#include "control/taskbar.h"
#include "platform/win32/base.h"
#include "platform/win32/file_log.h"
#include "platform/win32/win32_system.h"
#include "settings/run_log.h"

namespace qova::win32 {

namespace {

// What the watcher's command line starts with; the two handles it inherits
// follow as numbers.
constexpr char kWatchArgument[] = "-watch-desktop";

HANDLE Inheritable(HANDLE source, DWORD access) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &copy, access, TRUE, 0)) return nullptr;
  return copy;
}

}  // namespace

bool DesktopGuard::Start(const std::string& program, std::optional<unsigned> foreground_lock_ms,
                         const std::vector<AccessFlags>& access) {
  // Only these two handles are inheritable, and only while the watcher
  // starts: qova itself, to wait on, and the sign of its orderly end.
  // The watcher waits on qova, and names it and its exit code in the log.
  UniqueHandle self(Inheritable(::GetCurrentProcess(), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION));
  UniqueHandle done(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle done_for_watcher(done ? Inheritable(done.get(), SYNCHRONIZE) : nullptr);
  if (!self || !done_for_watcher) return false;

  char arguments[192];
  std::snprintf(arguments, sizeof arguments, " %s %llu %llu %lld %s", kWatchArgument,
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(self.get())),
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(done_for_watcher.get())),
                foreground_lock_ms ? static_cast<long long>(*foreground_lock_ms) : -1LL,
                AccessFlagsText(access).c_str());
  ProcessStart start{program, "\"" + program + "\"" + arguments, "", CREATE_NO_WINDOW | DETACHED_PROCESS, true,
                     false};
  // The watcher is on its own once started: its handle goes with `started`.
  const std::optional<StartedProcess> started = StartProcess(start);
  if (!started) return false;
  done_ = std::move(done);
  return true;
}

void DesktopGuard::Release() {
  if (done_) ::SetEvent(done_.get());
}

std::optional<int> RunWatcherIfAsked(const char* arguments, const std::string& log_path) {
  if (!arguments) return std::nullopt;
  while (*arguments == ' ') ++arguments;
  const std::size_t n = sizeof kWatchArgument - 1;
  if (std::strncmp(arguments, kWatchArgument, n) != 0 || (arguments[n] != ' ' && arguments[n] != '\0'))
    return std::nullopt;
  char* rest = nullptr;
  const auto qova = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::strtoull(arguments + n, &rest, 10)));
  const auto done = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::strtoull(rest, &rest, 10)));
  // -1 (or nothing, from an older qova): the lock time-out was left alone.
  const long long lock_ms = *rest ? std::strtoll(rest, &rest, 10) : -1;
  // The accessibility flags to put back; none from an older qova.
  while (*rest == ' ') ++rest;
  const std::vector<AccessFlags> access = ParseAccessFlags(rest).value_or(std::vector<AccessFlags>{});
  const HANDLE both[2] = {qova, done};
  const DWORD r = ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
  // Not handles this process was given: nothing to watch.
  if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1) return 1;
  if (r == WAIT_OBJECT_0 + 1 || ::WaitForSingleObject(done, 0) == WAIT_OBJECT_0) return 0;

  DWORD code = 0;
  ::GetExitCodeProcess(qova, &code);
  const unsigned long pid = ::GetProcessId(qova);
  // The desktop is put back only while no new run holds the folder's claim,
  // and the claim is held meanwhile, so that however late this wakes, a new
  // qova of the folder (which waits for the claim a moment) hides the
  // taskbar after it, never before.
  UniqueHandle claim(::CreateMutexA(nullptr, FALSE, FolderClaimName(ProgramFolder()).c_str()));
  const DWORD claimed = claim ? ::WaitForSingleObject(claim.get(), kFolderClaimWaitMs / 2) : WAIT_FAILED;
  if (claimed == WAIT_TIMEOUT) {
    FileLog(log_path).Write(runlog::WatcherEvent(pid, code, runlog::kWatcherLeftToNewRun));
    return 0;
  }
  Win32Windows windows;
  Taskbar taskbar(windows);
  taskbar.ShowAgain();
  if (lock_ms >= 0 && lock_ms <= 0x7FFFFFFF)
    ::SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                            reinterpret_cast<void*>(static_cast<UINT_PTR>(static_cast<UINT>(lock_ms))), 0);
  FileLog(log_path).Write(runlog::WatcherEvent(pid, code, runlog::kWatcherShowedTaskbar));
  if (!access.empty()) {
    Win32Accessibility accessibility;
    std::string reason;
    FileLog(log_path).Write(
        PutBackAccessFlags(accessibility, access, reason)
            ? runlog::Event(runlog::kWatcher, "the accessibility shortcut keys are as they were")
            : runlog::FailureEvent("the watcher could not put back the accessibility shortcut keys (" + reason + ")"));
  }
  if (claimed == WAIT_OBJECT_0 || claimed == WAIT_ABANDONED) ::ReleaseMutex(claim.get());
  return 0;
}

}  // namespace qova::win32
