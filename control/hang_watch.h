// Whether the game still answers: a game stopped under a crash box, the
// system's error reporting or a debugger, or hung in a loop of its own,
// shows its window but no longer takes its messages. The look is a message
// sent without waiting (WindowPort::Answered), made at a slow cadence from
// the loop's passes, never from the 1 ms tick's work.
#pragma once

#include <cstdint>

#include "ports/ports.h"

namespace qova {

class HangWatch {
 public:
  static constexpr std::int64_t kLookMs = 500;
  // Not answered for this long, the game counts as stopped.
  static constexpr std::int64_t kNotAnsweringMs = 10000;

  explicit HangWatch(WindowPort& windows) : windows_(windows) {}

  // From `now_ms` on the window of the game just attached is watched; it
  // has answered then.
  void Watch(Hwnd window, std::int64_t now_ms);
  // Nothing is watched (the game has gone, or the run ends).
  void Stop() { window_ = 0; }
  // One look, when its time has come; true once, when the window has not
  // answered for kNotAnsweringMs. The watch stops then.
  bool Stopped(std::int64_t now_ms);

 private:
  WindowPort& windows_;
  Hwnd window_ = 0;
  std::int64_t answered_ms_ = 0;
  std::int64_t next_look_ms_ = 0;
};

}  // namespace qova
