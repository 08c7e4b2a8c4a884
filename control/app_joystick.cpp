// The controllers in the run, in their order: their start, each change of
// their state, and the looks for a missing one. What the game and the log
// make of them is the players' (Players); what a change tells the audits,
// the exit watch and the window thread is said here.
#include "control/app.h"

namespace qova {

void App::loadJoystick() {
  players_.Start(
      p_.shell.MainWindow(), [this] { DirectXEvent8_DXCallback(kJoyEventId); },
      [this] { StartUpBox("No joystick attached.", "Dolmerin"); });
  game().input().HandOver();
  // The controllers' present state counts at once, not at their first change.
  DirectXEvent8_DXCallback(0);
}

void App::DirectXEvent8_DXCallback(std::int32_t) {
  // The tick's thread's, as the ticks are (at start-up, before the first,
  // the window thread's).
  if (news_.told.over()) return;
  const Players::Reading reading = players_.Read();
  TellPresence();
  if (!reading.any()) return;
  // Their coin and start buttons reach the game at once, weighed with the
  // keys held by the same rule as the poll's tick.
  const KeyStates held = p_.keyboard.HeldKeys(KeysTheTickReads(settings_));
  players_.SendButtons(held);
  // A press between two ticks counts as well.
  if (!service_.HoldsInput()) CountControls(held);
  for (const Players::FirstReading& first : players_.ExitButtons(reading))
    FirstExitReading(first.bit, first.held ? first.bit : 0u, first.when);
  if (exit_hold_.hold_ms() == 0) {
    ExitControl(ExitControls(p_.keyboard.HeldKeys(KeysTheTickReads(settings_))));
    if (news_.told.over()) return;
  }
  players_.MoveTheGame(reading);
}

void App::LookForJoysticks() {
  const bool taken_up = players_.Look(p_.shell.MainWindow());
  TellPresence();
  if (!taken_up) return;
  game().input().HandOver();
  // Its present state counts at once, as at start-up.
  DirectXEvent8_DXCallback(0);
}

void App::PollJoystick() { players_.Poll(); }

}  // namespace qova
