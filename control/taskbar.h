// The shell's taskbar and its separate Start button, hidden while a game is
// on the screen and shown again at the end; a taskbar that appears later (a
// shell that starts after the cabinet at sign-in) is hidden as it appears.
#pragma once

#include <cstdint>
#include <vector>

#include "ports/ports.h"

namespace qova {

class Taskbar {
 public:
  explicit Taskbar(WindowPort& windows) : windows_(windows) {}

  // How often a look for a taskbar that appeared since is made.
  static constexpr std::int64_t kLookMs = 250;

  // Finds every taskbar and the Start button and hides them; any may not
  // exist.
  void Hide();
  // While hidden, from the tick: a taskbar that was not there at Hide is
  // hidden too, found within kLookMs. The request is posted, so that a
  // shell that does not answer never holds the tick.
  void KeepHidden(std::int64_t now_ms);
  // Shows again what Hide and KeepHidden hid, without looking again.
  void Restore();
  // Finds both windows and shows them: for a process other than the one
  // that hid them.
  void ShowAgain();
  // Between Hide and Restore.
  bool hidden() const { return hidden_; }

 private:
  WindowPort& windows_;
  // Every taskbar there was at Hide or has been hidden since.
  std::vector<Hwnd> known_;
  std::vector<Hwnd> TaskbarHwnds;
  Hwnd StartButtonHwnd = 0;
  bool hidden_ = false;
  std::int64_t looked_ms_ = 0;
};

}  // namespace qova
