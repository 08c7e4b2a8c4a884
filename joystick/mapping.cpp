#include "joystick/mapping.h"

namespace qova {

JoyAction MapJoystick(const JoystickState& state, const JoyAxes& axes, const SettingsRecord& settings) {
  JoyAction action;
  int mask = 0;
  if (axes[joy_axis::kX]) {
    if (state.lX > kStickHigh) mask |= input_bit::kRight;
    if (state.lX < kStickLow) mask |= input_bit::kLeft;
  }
  if (axes[joy_axis::kY]) {
    if (state.lY > kStickHigh) mask |= input_bit::kDown;
    if (state.lY < kStickLow) mask |= input_bit::kUp;
  }
  if (JoyButtonHeld(state, settings.JoyJ)) mask |= input_bit::kJump;
  if (JoyButtonHeld(state, settings.JoyF)) mask |= input_bit::kFix;
  switch (state.rgdwPOV[0]) {
    case hat::kUp: mask |= input_bit::kUp; break;
    case hat::kDown: mask |= input_bit::kDown; break;
    case hat::kLeft: mask |= input_bit::kLeft; break;
    case hat::kRight: mask |= input_bit::kRight; break;
    default: break;
  }
  action.mask = static_cast<std::int16_t>(mask);

  if (settings.ExitButtonsAndSet())
    action.exit = settings.JoyExit >= 0 && settings.JoyExit2 >= 0 && JoyButtonHeld(state, settings.JoyExit) &&
                  JoyButtonHeld(state, settings.JoyExit2);
  else
    action.exit = settings.JoyExit >= 0 && JoyButtonHeld(state, settings.JoyExit);

  return action;
}

}  // namespace qova
