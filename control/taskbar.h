// The shell's taskbar and its separate Start button, hidden while a game is
// on the screen and shown again at the end; a taskbar that appears later (a
// shell that starts after the cabinet at sign-in) is hidden as it appears,
// and one shown again (by another program, or by the shell after a change
// of the screen) is hidden again, both within a look.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ports/ports.h"

namespace qova {

class Taskbar {
 public:
  // `log`, when given, is told of a taskbar shown again.
  explicit Taskbar(WindowPort& windows, LogPort* log = nullptr) : windows_(windows), log_(log) {}

  // How often a look for a taskbar that appeared or was shown since is made.
  static constexpr std::int64_t kLookMs = 250;
  // A taskbar shown again over and over is logged at most this often.
  static constexpr std::int64_t kLogEveryMs = 60000;

  // Finds every taskbar and the Start button and hides them; any may not
  // exist.
  void Hide();
  // While hidden, from the tick: a taskbar that was not there at Hide, and
  // one or the Start button shown again since, is hidden, found within
  // kLookMs. The request is posted, so that a shell that does not answer
  // never holds the tick.
  void KeepHidden(std::int64_t now_ms);
  // Shows again what Hide and KeepHidden hid, without looking again.
  void Restore();
  // Finds both windows and shows them: for a process other than the one
  // that hid them.
  void ShowAgain();
  // Between Hide and Restore.
  bool hidden() const { return hidden_; }

 private:
  void HideAgain(Hwnd window, std::int64_t now_ms);

  WindowPort& windows_;
  LogPort* log_;
  std::optional<std::int64_t> logged_ms_;
  // Every taskbar there was at Hide or has been hidden since.
  std::vector<Hwnd> known_;
  std::vector<Hwnd> TaskbarHwnds;
  Hwnd StartButtonHwnd = 0;
  bool hidden_ = false;
  std::int64_t looked_ms_ = 0;
};

}  // namespace qova
