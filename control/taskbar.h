// The shell's taskbar and its separate Start button, hidden while a game is
// on the screen and shown again at the end.
#pragma once

#include "ports/ports.h"

namespace qova {

class Taskbar {
 public:
  explicit Taskbar(WindowPort& windows) : windows_(windows) {}

  // Finds both windows and hides them; either may not exist.
  void Hide();
  // Shows again what Hide found, without looking again.
  void Restore();
  // Finds both windows and shows them: for a process other than the one
  // that hid them.
  void ShowAgain();
  // Between Hide and Restore.
  bool hidden() const { return hidden_; }

 private:
  WindowPort& windows_;
  Hwnd TaskbarHwnd = 0;
  Hwnd StartButtonHwnd = 0;
  bool hidden_ = false;
};

}  // namespace qova
