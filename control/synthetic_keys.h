// The keyboard as App uses it. Every synthetic key event qova sends at the
// game (the game's coin and start keys, Alt+Z and 2 at attachment, Alt+F4 at
// the end) passes through here on its way to the system, which remembers the
// keys those events left down: a key left down when qova is gone stays down
// for the game and the desktop after it.
#pragma once

#include "ports/ports.h"

namespace qova {

class SyntheticKeys final : public KeyboardPort {
 public:
  SyntheticKeys(KeyboardPort& system, LogPort& log) : system_(system), log_(log) {}
  SyntheticKeys(const SyntheticKeys&) = delete;
  SyntheticKeys& operator=(const SyntheticKeys&) = delete;

  KeyStates HeldKeys() override { return system_.HeldKeys(); }
  // Only an event that went out counts: a press the system refused leaves
  // the key up, a refused release leaves it down, to be let go again at the
  // end. The first refusal of a run is logged.
  bool Send(int vk, bool release) override;

  // Whether the last event qova sent for `vk` that went out pressed it.
  bool down(int vk) const;
  // Sends a release for every key qova's events left down; for each end of
  // the run.
  void ReleaseHeld();

 private:
  KeyboardPort& system_;
  LogPort& log_;
  KeyStates down_;
  bool refusal_logged_ = false;
};

}  // namespace qova
