// The game keeps the front while it runs: another program's window that
// takes it (a notification, an updater) gives it back within a look, and
// the log names the program once for each time. The cabinet's own settings
// editor, opened by an operator during a run, keeps the front while it has
// it: the give-back pauses, and resumes once the editor has left the front.
#pragma once

#include <cstdint>
#include <string>

#include "ports/ports.h"

namespace qova {

class FocusKeeper {
 public:
  // How often the poll looks whether another program has taken the front.
  static constexpr std::int64_t kLookMs = 250;

  FocusKeeper(WindowPort& windows, ProcessPort& processes, ClockPort& clock, LogPort& log)
      : windows_(windows), processes_(processes), clock_(clock), log_(log) {}

  // One look, at most every kLookMs: `game` is the game's window, `ours`
  // the windows whose processes may hold the front (the game's, qova's own
  // with its boxes).
  void Look(Hwnd game, ProcessId game_process, Hwnd main_window);
  // Whether the cabinet's own editor had the front at the last look: an
  // operator is at work in it.
  bool editor_in_front() const { return editor_ != 0; }

 private:
  // Whether `owner` is this cabinet's settings editor: it runs the same
  // executable as qova (`qova`), and has the editor's form open.
  bool IsOwnEditor(ProcessId owner, ProcessId qova);
  void GiveBack(Hwnd game);

  WindowPort& windows_;
  ProcessPort& processes_;
  ClockPort& clock_;
  LogPort& log_;
  std::int64_t looked_ms_ = 0;
  // The other program's window found in front at the last look.
  Hwnd intruder_ = 0;
  // The cabinet's own editor window found in front at the last look, while
  // the give-back pauses for it.
  Hwnd editor_ = 0;
  // The input event that earns the front did not go out: told once.
  bool input_failure_told_ = false;
};

}  // namespace qova
