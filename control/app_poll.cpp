// The main window's two 1 ms timers: the poll cycle and the April-first spin.
#include "bridge/poll.h"
#include "control/app.h"
#include "gamemem/game_input.h"
#include "gamemem/game_map.h"

namespace qova {

void App::TimWFExit_Timer() {
  // On the tick's thread: what the window thread does with what a tick
  // finds goes to it as news (p_.ticks.Tell), and no tick waits for it.
  if (news_.told.over()) return;
  LookForJoysticks();
  if (settings_.JoyForcePoll) PollJoystick();
  if (news_.told.over()) return;
  // The controller's coin and start buttons count with the keys, by the one
  // key rule: a key stays down while any control bound to it is held.
  const KeyStates held = p_.keyboard.HeldKeys(KeysTheTickReads(settings_));
  // The side that plays moves the game: by its controller while that
  // drives, else by its keys, as the tick begins.
  const KeyStep outputs = players_.TickKeys(held);
  // A tick that ends the run does nothing else; with a hold time the
  // game's keys go on while the bar fills.
  ExitControl(ExitControls(held));
  if (news_.told.over()) return;
  // While the service menu holds the game's input, player 1's controls move
  // through it and the game gets nothing.
  const bool held_for_service = ServiceLook(held);
  if (news_.told.over()) return;
  const KeyStep keys = service_.ForTheGame(outputs);
  run_.SendRescale();
  game().input().SendKeys(keys);
  CountControls(held_for_service ? KeyStates{} : held);

  // Before attachment every memory step would fail; the keys above still work.
  MemoryManager* GameMem = game().GameMem();
  if (!GameMem) {
    TellReadings(nullptr);
    TellTable(std::nullopt);
    return;
  }
  // InputBits is written only when the game's word differs from the mask,
  // which the feed learns from the read of all the cells below: after the
  // tick the game holds the mask as if it were written every time, for a
  // cross-process call less.
  if (keys.write_mask) game().input().FromKeyboard(keys.mask);
  const GameReadings seen = ReadGameCells(*GameMem, keys.write_mask, settings_.Cocktail);
  if (keys.write_mask) game().input().Seen(seen.input_bits, keys.mask);

  // Only a whole read counts: a cell that could not be read gives 0.
  TellReadings(seen.table ? &seen : nullptr);
  const Patches patch = PollPatches(settings_, seen, game().cocktail());
  if (patch.credits) GameMem->writeInteger(cells::Credits.address, *patch.credits);
  if (patch.high_score) GameMem->writeLong(cells::HighScore.address, *patch.high_score);
  if (patch.screen_rotation) GameMem->writeByte(cells::ScreenRotation.address, *patch.screen_rotation);
  if (patch.turn) {
    p_.ticks.Tell([this, up = *patch.turn] { stage_.Turn(up); });
    players_.Turned();
  }
  TellTable(seen.table);
}

void App::TellReadings(const GameReadings* seen) {
  if (const std::optional<TickNews::Readings> r = news_.told.NewReadings(seen))
    p_.ticks.Tell([this, r = *r] {
      audits_.Credits(r.credits);
      audits_.Scores(r.high_score, r.player1, r.player2);
    });
}

void App::TellTable(const std::optional<HighScoreTable>& table) {
  if (!news_.told.NewTable(table)) return;
  p_.ticks.Tell([this, table] {
    news_.seen.SawTable(table);
    if (table) scores_.Seen(*table);
  });
}

void App::TellPresence() {
  const std::array<bool, 2> now{pads().Present(0), pads().Present(1)};
  if (news_.told.NewPresence(now)) p_.ticks.Tell([this, now] { news_.seen.SawPresence(now); });
}

void App::CountControls(const KeyStates& held) {
  const AuditInputs inputs = players_.Counted(held);
  // Each change goes to the window thread, whose passes count the time
  // between them.
  if (!news_.told.NewControls(inputs)) return;
  p_.ticks.Tell([this, inputs] {
    news_.seen.SawControls(inputs);
    audits_.Look(inputs);
  });
}

unsigned App::ExitControls(const KeyStates& held) {
  return exit_hold_.Controls(ExitKeysHeld(settings_, held), Held(held, vk::kEscape));
}

void App::timSpin_Timer() {
  MemoryManager* GameMem = game().GameMem();
  if (!GameMem) return;
  GameMem->writeByte(cells::ScreenRotation.address, NextSpinRotation(GameMem->readByte(cells::ScreenRotation.address)));
}

}  // namespace qova
