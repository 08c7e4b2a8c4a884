// The main window's two 1 ms timers: the poll cycle and the April-first spin.
#include "bridge/poll.h"
#include "control/app.h"
#include "gamemem/game_map.h"

namespace qova {

void App::TimWFExit_Timer() {
  if (controller_.missing()) LookForJoystick();
  const KeyStep keys = PollKeys(settings_, p_.keyboard.HeldKeys());
  if (keys.exit) {
    p_.shell.EnableTimer(TimerId::kWFExit, false);
    ExitBrambleton();
  }
  for (const KeyEvent& key : keys.Events()) p_.keyboard.Send(key.vk, key.release);

  // Before attachment every memory step would fail; the keys above still work.
  MemoryManager* GameMem = game_.GameMem();
  if (!GameMem) return;
  PollState& state = game_.poll();
  // InputBits is written only when the game's word differs from the mask,
  // which it learns from the read of all the cells below: after the tick
  // the game holds the mask as if it were written every time, for a
  // cross-process call less. A changed mask goes out before that read, so
  // a key reaches the game as early as the tick allows.
  auto write_mask = [&] {
    GameMem->writeInteger(cells::InputBits.address, keys.mask);
    state.input_bits = keys.mask;
  };
  if (keys.write_mask && state.input_bits != keys.mask) write_mask();
  const GameReadings seen = ReadGameCells(*GameMem, keys.write_mask, settings_.Cocktail);
  if (keys.write_mask) {
    state.input_bits = seen.input_bits;
    // The game changed the word since, or it could not be read.
    if (seen.input_bits && *seen.input_bits != keys.mask) write_mask();
  }

  const Patches patch = PollPatches(settings_, seen, state.cocktail);
  if (patch.credits) GameMem->writeInteger(cells::Credits.address, *patch.credits);
  if (patch.high_score) GameMem->writeLong(cells::HighScore.address, *patch.high_score);
  if (patch.screen_rotation) GameMem->writeByte(cells::ScreenRotation.address, *patch.screen_rotation);

  if (seen.table) KeepScores(*seen.table);
}

void App::KeepScores(HighScoreTable table) {
  // The file holds no credits under free play; their being held at 99 is
  // no change of the table.
  if (settings_.FreePlay) table.credits = 0;
  SaveSchedule& schedule = game_.poll().saves;
  const std::int64_t now = p_.clock.NowMs();
  if (!schedule.Due(table, now)) return;
  Failure failure;
  if (WriteTable(p_.files, folder_, table, settings_.FreePlay, &failure) == SaveResult::kSaved) {
    schedule.Saved(table);
    last_save_failure_.clear();
    Log("saved " + folder_ + kHighScoreFile + " while playing (top score " + std::to_string(table.high_score) + ")");
    return;
  }
  schedule.Failed(now);
  if (failure.Text() != last_save_failure_) Log("failure: " + failure.Text() + "; trying again later");
  last_save_failure_ = failure.Text();
}

void App::timSpin_Timer() {
  MemoryManager* GameMem = game_.GameMem();
  if (!GameMem) return;
  GameMem->writeByte(cells::ScreenRotation.address, NextSpinRotation(GameMem->readByte(cells::ScreenRotation.address)));
}

}  // namespace qova
