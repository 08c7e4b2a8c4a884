// The watcher: a second qova.exe, with no window, that waits on the one
// running the game. Should that one end without its own shutdown (killed,
// crashed past every handler), the watcher shows the taskbar again and says
// so in the log; when it ends in order, the watcher ends without a trace.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "ports/ports.h"

namespace qova::win32 {

class DesktopGuard {
 public:
  // Starts the watcher from `program`, a path to qova.exe; false (and
  // nothing left behind) when it cannot start. `foreground_lock_ms`, when
  // qova lifted the foreground lock time-out for its run, is the value the
  // watcher puts back should qova end without its shutdown; so are the
  // accessibility flags in `access`, as they were before the run.
  bool Start(const std::string& program, std::optional<unsigned> foreground_lock_ms,
             const std::vector<AccessFlags>& access);
  // The orderly end: the watcher ends and touches nothing.
  void Release();

 private:
  UniqueHandle done_;
};

// When `arguments` are the watcher's, runs it to the end and gives its exit
// code; nullopt for any other command line. `log_path` is qova.log.
std::optional<int> RunWatcherIfAsked(const char* arguments, const std::string& log_path);

}  // namespace qova::win32
