// The main window's controller: setup, the change callback, its loss and
// its return.
#include <string>

#include "control/app.h"
#include "gamemem/game_map.h"
#include "joystick/mapping.h"
#include "joystick/presence.h"
#include "joystick/setup.h"

namespace qova {

void App::loadJoystick() {
  controller_.Want(settings_.JoyId);
  controller_.OnChange([this] { DirectXEvent8_DXCallback(kJoyEventId); });
  const int attached = controller_.ListAttached();
  settings_.JoyId = ChosenJoyId(settings_.JoyId, attached);
  if (settings_.JoyId < 0) {
    p_.dialogs.Message("No joystick attached.", "Dolmerin");
    // Told once; taken up when it arrives, as a lost one is when it is back.
    controller_.MarkMissing();
    Log("controller: none attached; the keyboard drives the game until one arrives");
    return;
  }
  controller_.Open(settings_.JoyId, p_.shell.MainWindow());
  // The controller's present state counts at once, not at its first change.
  DirectXEvent8_DXCallback(0);
}

void App::DirectXEvent8_DXCallback(std::int32_t) {
  const Controller::Reading reading = controller_.Read();
  if (reading.lost) JoystickLost();
  if (!reading.state) return;
  const JoyAction action = MapJoystick(*reading.state, controller_.JoyAxisFound(), settings_);
  for (const KeyEvent& key : action.keys) p_.keyboard.Send(key.vk, key.release);
  if (action.exit) {
    p_.shell.EnableTimer(TimerId::kWFExit, false);
    ExitBrambleton();
  }
  if (MemoryManager* GameMem = game_.GameMem()) GameMem->writeInteger(cells::InputBits.address, action.mask);
  p_.shell.PumpEvents();
}

void App::JoystickLost() {
  Log("controller: joystick " + std::to_string(settings_.JoyId) +
      " lost; the keyboard drives the game until it is back");
  settings_.JoyId = -1;
  // The poll's next tick writes the keyboard's mask whatever it last knew of
  // the game's word.
  game_.poll().input_bits.reset();
  // The coin and start keys it held are let go.
  for (const KeyEvent& key : MapJoystick(NeutralJoyState(), JoyAxes{}, settings_).keys)
    p_.keyboard.Send(key.vk, key.release);
}

void App::LookForJoystick() {
  if (!controller_.LookAgain(p_.shell.MainWindow())) return;
  settings_.JoyId = controller_.JoyId();
  Log("controller: joystick " + std::to_string(settings_.JoyId) + " is back");
  // Its present state counts at once, as at start-up.
  DirectXEvent8_DXCallback(0);
}

}  // namespace qova
