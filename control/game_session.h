// The game qova started and took over: its process, its main window, its
// memory, and what the poll keeps about it from one tick to the next.
#pragma once

#include <memory>

#include "bridge/poll.h"
#include "gamemem/memory_manager.h"
#include "ports/ports.h"

namespace qova {

class GameSession {
 public:
  explicit GameSession(ProcessPort& processes) : processes_(processes) {}

  // The process as started; `wait` is null when it cannot be waited on.
  void Started(ProcessId pid, std::unique_ptr<ProcessWait> wait);
  ProcessId pid() const { return pid_; }
  ProcessWait* wait() const { return wait_.get(); }

  // Attachment: the window taken over, and GameMem bound to its process.
  void SetWindow(Hwnd window) { GameHwnd_ = window; }
  Hwnd GameHwnd() const { return GameHwnd_; }
  void BindMemory(ProcessId owner);
  // Null until the memory is bound.
  MemoryManager* GameMem() const { return GameMem_.get(); }

  PollState& poll() { return poll_; }
  const PollState& poll() const { return poll_; }

 private:
  ProcessPort& processes_;
  ProcessId pid_ = 0;
  std::unique_ptr<ProcessWait> wait_;
  Hwnd GameHwnd_ = 0;
  std::unique_ptr<MemoryManager> GameMem_;
  PollState poll_;
};

}  // namespace qova
