/*
 * Holds one joystick device at a time and turns each read into a state or nothing.
 */
#include "control/controller.h"

#include "joystick/setup.h"

namespace qova {

void Controller::Open(int n, Hwnd window) {
  JoyDevice.reset();
  JoyAxisFound_ = {};
  JoyDevice = joystick_.Open(n, window, kJoyAxisSetup, JoyAxisFound_);
}

std::optional<JoystickState> Controller::Read() {
  // No device counts as kOther, which keeps the null pointer away from Acquire below.
  const JoyRead read = JoyDevice ? JoyDevice->GetState(JoyState) : JoyRead::kOther;
  if (read == JoyRead::kNotAcquired || read == JoyRead::kInputLost) {
    JoyDevice->Acquire();
    return std::nullopt;
  }
  return JoyState;
}

void Controller::Poll() {
  if (JoyDevice) JoyDevice->Poll();
}

}  // namespace qova
