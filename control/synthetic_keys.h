// The keyboard as App uses it. Every synthetic key event qova sends at the
// game (the poll's coin and start keys, the controller's, Alt+Z and 2 at
// attachment, Alt+F4 at the end) passes through here on its way to the
// system, which remembers the keys those events left down: a key left down
// when qova is gone stays down for the game and the desktop after it.
#pragma once

#include "ports/ports.h"

namespace qova {

class SyntheticKeys final : public KeyboardPort {
 public:
  explicit SyntheticKeys(KeyboardPort& system) : system_(system) {}
  SyntheticKeys(const SyntheticKeys&) = delete;
  SyntheticKeys& operator=(const SyntheticKeys&) = delete;

  KeyStates HeldKeys() override { return system_.HeldKeys(); }
  void Send(int vk, bool release) override;

  // Whether the last event qova sent for `vk` pressed it.
  bool down(int vk) const;
  // Sends a release for every key qova's events left down; for each end of
  // the run.
  void ReleaseHeld();

 private:
  KeyboardPort& system_;
  KeyStates down_;
};

}  // namespace qova
