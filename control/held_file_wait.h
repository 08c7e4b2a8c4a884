// Start-up's wait for the files it reads: a virus scanner at boot opens a
// file unshared for a few seconds, so a file another program holds is
// looked at again, for at most kWaitMs, before start-up gives up on it. The
// log tells when the wait begins and how long it lasted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ports/ports.h"

namespace qova {

class HeldFileWait {
 public:
  static constexpr std::int64_t kWaitMs = 10000;

  HeldFileWait(FilePort& files, ClockPort& clock, LogPort& log) : files_(files), clock_(clock), log_(log) {}

  enum class State {
    kFree,     // no file is held (any more): start-up goes on
    kHeld,     // one is held: look again
    kGivenUp,  // one is held still after kWaitMs: `path`, `reason`
  };
  struct Seen {
    State state = State::kFree;
    std::string path;
    std::string reason;
  };
  // Start-up begins: a wait counts from now.
  void Begin() { since_ms_ = clock_.NowMs(); }
  // One look at `paths`, in their order.
  Seen Look(const std::vector<std::string>& paths);

 private:
  FilePort& files_;
  ClockPort& clock_;
  LogPort& log_;
  std::int64_t since_ms_ = 0;
  bool waiting_ = false;
};

}  // namespace qova
