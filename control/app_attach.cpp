// Taking over the game's window, process and memory.
#include <cmath>

#include "control/app.h"
#include "control/attach.h"
#include "gamemem/game_input.h"
#include "gamemem/game_map.h"

namespace qova {

void App::AttachGameWindow() {
  game_.SetWindow(FindGameWindow());
  const Hwnd GameHwnd = game_.GameHwnd();
  if (!GameHwnd) return;
  Log("window attached (process " + std::to_string(p_.windows.OwnerProcess(GameHwnd)) + ")");

  game_.BindMemory(p_.windows.OwnerProcess(GameHwnd));
  MemoryManager& GameMem = *game_.GameMem();

  const ScreenSize screen = SizeOf(screen_);
  if (ShouldRescale(bezel_visible(), screen, settings_)) {
    // An impossible scale abandons the rest of the attachment.
    if (!RescaleGame(screen)) return;
    // The window is measured and placed once the game has taken its new
    // scale: a tick does it a little later, the loop does not wait for it.
    display_.ScaleSent(p_.clock.NowMs());
  } else {
    PlaceGameWindow(screen);
  }

  scores_.LoadInto(GameMem);
  p_.windows.SetCursorPos(screen_.right, screen_.top);
  if (settings_.ExtraLives != 2) GameMem.writeInteger(cells::LivesSetting.address, settings_.ExtraLives);
  CocktailFlip& cocktail = game_.cocktail();
  cocktail.Player1Rotation = GameMem.readByte(cells::ScreenRotation.address);
  cocktail.LastActivePlayer = 0;
  // A game started again after a crash starts with player 1 up, its
  // picture facing them, and the bezel with it.
  cocktail.up = PlayerUp::kOne;
  SetPlayer2Rotation(cocktail);
  TurnBezel(cocktail.up);
}

bool App::RescaleGame(const ScreenSize& screen) {
  const float scale = RescaleFactor(bezel_visible(), screen, settings_);
  if (!std::isfinite(scale)) return false;
  const Hwnd GameHwnd = game_.GameHwnd();
  game_.GameMem()->writeSingle(cells::DisplayScale.address, scale);
  p_.windows.SetPos(GameHwnd, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove);
  // Alt+Z, then 2: the game applies the new scale.
  p_.keyboard.Send(vk::kLeftAlt, false);
  p_.keyboard.Send(vk::kZ, false);
  p_.keyboard.Send(vk::kLeftAlt, true);
  p_.keyboard.Send(vk::kZ, true);
  p_.keyboard.Send(vk::k2, false);
  p_.keyboard.Send(vk::k2, true);
  return true;
}

void App::PlaceGameWindow(const ScreenSize& screen) {
  const Hwnd GameHwnd = game_.GameHwnd();
  p_.windows.SetStyle(GameHwnd, p_.windows.GetStyle(GameHwnd) & kWsVisible);
  p_.windows.RemoveMenu(GameHwnd);
  if (auto rect = p_.windows.GetRect(GameHwnd))
    if (auto place = GameWindowPlace(screen, *rect, settings_))
      p_.windows.SetPos(GameHwnd, 0, screen_.left + place->x, screen_.top + place->y, 0, 0, swp::kNoSize);
}

}  // namespace qova
