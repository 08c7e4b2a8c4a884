// Every synthetic key event qova sends goes through here, and only to the
// game: the game's coin and start keys as the controls hold them, Alt+Z and
// 2 that apply a new scale, Alt+F4 at the end. A key goes down when the
// first control holding it does and up when the last one lets go: the game
// sees each press and each release once, not a stream. What went out is
// what is recorded, so an event the system refused goes again at the next
// look and a lost one is still repaired. While any other window has the
// front (the settings editor, a box, the backdrop) nothing is sent, and
// what qova holds down is let go as soon as that is seen: a key left down
// would stay down for that window, and for the desktop after qova is gone.
#pragma once

#include <span>

#include "gamemem/game_input.h"
#include "ports/ports.h"

namespace qova {

class SyntheticKeys {
 public:
  SyntheticKeys(KeyboardPort& system, WindowPort& windows, LogPort& log)
      : system_(system), windows_(windows), log_(log) {}
  SyntheticKeys(const SyntheticKeys&) = delete;
  SyntheticKeys& operator=(const SyntheticKeys&) = delete;

  // The game's window from its attachment on; 0 while there is none, and
  // nothing is sent then.
  void Aim(Hwnd game) { game_ = game; }
  Hwnd aim() const { return game_; }

  // The keys qova holds for the game as the controls want them now (each
  // event's key down, or up): a press for each that was up, a release for
  // each that was down, nothing for the rest. One look at the front.
  void Hold(std::span<const KeyEvent> wanted);
  // `events` in their order, at once, while the game has the front; false
  // when it does not (nothing sent) or one was refused (what the events
  // left down let go again): the caller tries again later.
  bool Tap(std::span<const KeyEvent> events);
  // Sends a release for every key qova's events left down, whoever has the
  // front; for each end of the run.
  void ReleaseHeld();

  // Whether the last event qova sent for `vk` that went out pressed it.
  bool down(int vk) const;

 private:
  bool GameInFront() const { return game_ != 0 && windows_.Foreground() == game_; }
  // Only an event that went out counts: a press the system refused leaves
  // the key up, a refused release leaves it down. The first refusal of a
  // run is logged.
  bool Send(int vk, bool release);
  // `events` in one call; how many went out.
  std::size_t Send(std::span<const KeyEvent> events);

  KeyboardPort& system_;
  WindowPort& windows_;
  LogPort& log_;
  Hwnd game_ = 0;
  KeyStates down_;
  bool refusal_logged_ = false;
};

}  // namespace qova
