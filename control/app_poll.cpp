// The main window's two 1 ms timers: the poll cycle and the April-first spin.
#include "bridge/poll.h"
#include "control/app.h"
#include "gamemem/game_map.h"

namespace qova {

void App::TimWFExit_Timer() {
  if (controller_.missing()) LookForJoystick();
  const bool keyboard_drives = !controller_.drives();
  const KeyStep keys = PollKeys(settings_, p_.keyboard.HeldKeys(), keyboard_drives);
  if (keys.exit) {
    ExitBrambleton();
    return;
  }
  game_.input().Send(keys.Events());

  // Before attachment every memory step would fail; the keys above still work.
  MemoryManager* GameMem = game_.GameMem();
  if (!GameMem) return;
  // InputBits is written only when the game's word differs from the mask,
  // which the feed learns from the read of all the cells below: after the
  // tick the game holds the mask as if it were written every time, for a
  // cross-process call less.
  if (keys.write_mask) game_.input().FromKeyboard(keys.mask);
  const GameReadings seen = ReadGameCells(*GameMem, keys.write_mask, settings_.Cocktail);
  if (keys.write_mask) game_.input().Seen(seen.input_bits, keys.mask);

  const Patches patch = PollPatches(settings_, seen, game_.cocktail());
  if (patch.credits) GameMem->writeInteger(cells::Credits.address, *patch.credits);
  if (patch.high_score) GameMem->writeLong(cells::HighScore.address, *patch.high_score);
  if (patch.screen_rotation) GameMem->writeByte(cells::ScreenRotation.address, *patch.screen_rotation);

  if (seen.table) scores_.Seen(*seen.table);
  KeepGameInFront();
}

void App::KeepGameInFront() {
  const Hwnd game = game_.GameHwnd();
  const std::int64_t now = p_.clock.NowMs();
  if (!game || phase_ != Phase::kAttached || now - front_looked_ms_ < kFrontLookMs) return;
  front_looked_ms_ = now;
  const Hwnd front = p_.windows.Foreground();
  // Nothing in front (a window just went), the game, or one of qova's own
  // windows (the backdrop, a box): nothing to give back.
  if (!front || front == game) {
    intruder_ = 0;
    return;
  }
  const ProcessId owner = p_.windows.OwnerProcess(front);
  if (owner == game_.pid() || owner == p_.windows.OwnerProcess(game) ||
      owner == p_.windows.OwnerProcess(p_.shell.MainWindow()))
    return;
  if (front != intruder_) {
    intruder_ = front;
    std::string name = p_.processes.ImagePath(owner);
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
    Log("focus: " + (name.empty() ? std::string("a program") : name) + " (process " + std::to_string(owner) +
        ") took the front; the game gets it back");
  }
  p_.windows.BringToFront(game);
}

void App::timSpin_Timer() {
  MemoryManager* GameMem = game_.GameMem();
  if (!GameMem) return;
  GameMem->writeByte(cells::ScreenRotation.address, NextSpinRotation(GameMem->readByte(cells::ScreenRotation.address)));
}

}  // namespace qova
