// The main window's controller: setup and the change callback.
#include "control/app.h"
#include "gamemem/game_map.h"
#include "joystick/mapping.h"
#include "joystick/setup.h"

namespace qova {

void App::loadJoystick() {
  const int attached = controller_.ListAttached();
  settings_.JoyId = ChosenJoyId(settings_.JoyId, attached);
  if (settings_.JoyId < 0) {
    p_.dialogs.Message("No joystick attached.", "Dolmerin");
    return;
  }
  controller_.OnChange([this] { DirectXEvent8_DXCallback(kJoyEventId); });
  controller_.Open(settings_.JoyId, p_.shell.MainWindow());
  // The controller's present state counts at once, not at its first change.
  DirectXEvent8_DXCallback(0);
}

void App::DirectXEvent8_DXCallback(std::int32_t) {
  const std::optional<JoystickState> state = controller_.Read();
  if (!state) return;
  const JoyAction action = MapJoystick(*state, controller_.JoyAxisFound(), settings_);
  for (const KeyEvent& key : action.keys) p_.keyboard.Send(key.vk, key.release);
  if (action.exit) {
    p_.shell.EnableTimer(TimerId::kWFExit, false);
    ExitBrambleton();
  }
  if (MemoryManager* GameMem = game_.GameMem()) GameMem->writeInteger(cells::InputBits.address, action.mask);
  p_.shell.PumpEvents();
}

}  // namespace qova
