// Form1's joystick: setup, polling from the wait loop and the event callback.
#include "control/app.h"
#include "gamemem/game_map.h"
#include "joystick/mapping.h"

namespace qova {

void App::loadJoystick() {
  int attached = p_.joystick.ListAttached();
  if (attached <= 0) {
    p_.dialogs.Message("No joystick attached.", "Dolmerin");
    settings_.JoyId = -1;
    return;
  }
  if (settings_.JoyId > attached) settings_.JoyId = attached;
  p_.joystick.SetChangeHandler([this] { DirectXEvent8_DXCallback(kJoyEventId); });
  JoyDevice.reset();
  JoyAxisFound = {};
  JoyDevice = p_.joystick.Open(settings_.JoyId, p_.shell.MainWindow(), kJoyAxisSetup, JoyAxisFound);
  // The controller's present state counts at once, not at its first change.
  DirectXEvent8_DXCallback(0);
}

void App::PollJoystick() {
  if (JoyDevice) JoyDevice->Poll();
}

void App::DirectXEvent8_DXCallback(std::int32_t) {
  JoyRead read = JoyDevice ? JoyDevice->GetState(JoyState) : JoyRead::kOther;
  if (read == JoyRead::kNotAcquired || read == JoyRead::kInputLost) {
    JoyDevice->Acquire();
    return;
  }
  // Any other failed read maps the last state read.
  JoyAction action = MapJoystick(JoyState, JoyAxisFound, settings_);
  for (const KeyEvent& key : action.keys) p_.keyboard.Send(key.vk, key.release);
  if (action.exit) {
    p_.shell.EnableTimer(TimerId::kWFExit, false);
    ExitBrambleton();
  }
  if (GameMem) GameMem->writeInteger(cells::InputBits.address, action.mask);
  p_.shell.PumpEvents();
}

}  // namespace qova
