// Taking over the game's window, process and memory.
#include <cmath>

#include "control/app.h"
#include "control/attach.h"
#include "gamemem/game_input.h"
#include "gamemem/game_map.h"
#include "settings/run_log.h"

namespace qova {

void App::AttachGameWindow() {
  game_.SetWindow(FindGameWindow());
  const Hwnd GameHwnd = game_.GameHwnd();
  if (!GameHwnd) return;
  const ProcessId owner = p_.windows.OwnerProcess(GameHwnd);
  Log(runlog::Event(runlog::kGame, "window attached (process " + std::to_string(owner) + ")"));

  game_.BindMemory(owner);
  MemoryManager& GameMem = *game_.GameMem();
  if (!GameMem.HasProcess())
    Log(runlog::FailureEvent("could not open the game's process " + std::to_string(owner) +
                             " to read and write its memory (" + GameMem.open_failure() +
                             "): for this run the game gets no table from HIScore.dat, no movement from the "
                             "controls and no free play, and its scores are not saved"));

  const Rect& screen_at = stage_.screen();
  const ScreenSize screen = SizeOf(screen_at);
  if (ShouldRescale(bezel_visible(), screen, settings_)) {
    // An impossible scale abandons the rest of the attachment. The window
    // is measured and placed once the game has taken its new scale: a tick
    // does it a little later, the loop does not wait for it.
    if (!RescaleGame(screen)) return;
  } else {
    PlaceGameWindow(screen);
  }

  scores_.LoadInto(GameMem);
  hang_.Watch(GameHwnd, p_.clock.NowMs());
  p_.windows.SetCursorPos(screen_at.right, screen_at.top);
  if (settings_.ExtraLives != 2) GameMem.writeInteger(cells::LivesSetting.address, settings_.ExtraLives);
  CocktailFlip& cocktail = game_.cocktail();
  cocktail.Player1Rotation = GameMem.readByte(cells::ScreenRotation.address);
  cocktail.LastActivePlayer = 0;
  // A game started again after a crash starts with player 1 up, its
  // picture facing them, and the bezel with it.
  cocktail.up = PlayerUp::kOne;
  SetPlayer2Rotation(cocktail);
  stage_.Turn(cocktail.up);
}

bool App::RescaleGame(const ScreenSize& screen) {
  const float scale = RescaleFactor(bezel_visible(), screen, settings_);
  if (!std::isfinite(scale)) return false;
  const Hwnd GameHwnd = game_.GameHwnd();
  game_.GameMem()->writeSingle(cells::DisplayScale.address, scale);
  std::string why;
  if (!p_.windows.SetPos(GameHwnd, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove, &why))
    Log(runlog::FailureEvent("could not bring the game's window to the top (SetWindowPos: " + why +
                             "); the keys that rescale it may miss it"));
  rescale_due_ = true;
  SendRescale();
  // Keys go only to the game in front: a game that does not have it yet is
  // asked for it once, and the keys follow from the tick once it has.
  if (rescale_due_) {
    std::string input_failure;
    p_.windows.BringToFront(GameHwnd, input_failure);
  }
  return true;
}

void App::SendRescale() {
  // Alt+Z, then 2: the game applies the new scale.
  static constexpr KeyEvent kRescaleKeys[] = {{vk::kLeftAlt, false}, {vk::kZ, false}, {vk::kLeftAlt, true},
                                              {vk::kZ, true},        {vk::k2, false}, {vk::k2, true}};
  if (!rescale_due_ || !keys_.Tap(kRescaleKeys)) return;
  rescale_due_ = false;
  stage_.GameScaleSent();
}

void App::PlaceGameWindow(const ScreenSize& screen) {
  const Hwnd GameHwnd = game_.GameHwnd();
  std::string why;
  if (!p_.windows.SetStyle(GameHwnd, p_.windows.GetStyle(GameHwnd) & kWsVisible, &why))
    Log(runlog::FailureEvent("could not take the frame off the game's window (SetWindowLong: " + why +
                             "); it keeps its frame"));
  if (!p_.windows.RemoveMenu(GameHwnd, &why))
    Log(runlog::FailureEvent("could not take the menu off the game's window (SetMenu: " + why +
                             "); it keeps its menu bar"));
  if (auto rect = p_.windows.GetRect(GameHwnd))
    if (auto place = GameWindowPlace(screen, *rect, settings_))
      if (!p_.windows.SetPos(GameHwnd, 0, stage_.screen().left + place->x, stage_.screen().top + place->y, 0, 0,
                             swp::kNoSize, &why))
        Log(runlog::FailureEvent("could not place the game's window (SetWindowPos: " + why +
                                 "); it stays where the game put it"));
}

}  // namespace qova
