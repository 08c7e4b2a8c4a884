#include "joystick/mapping.h"

namespace qova {

bool JoyButtonHeld(const JoystickState& state, std::int32_t button) {
  if (button < 0 || static_cast<std::size_t>(button) >= state.rgbButtons.size()) return false;
  return state.rgbButtons[static_cast<std::size_t>(button)] != 0;
}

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

  // Level, not edge: every reading restates each bound key, so the last of
  // two coin buttons decides whether C stays down.
  const struct {
    std::int32_t button;
    int vk;
  } keys[] = {{settings.JoyC1, kCoinKey}, {settings.JoyC2, kCoinKey}, {settings.JoyS1, kStart1Key},
              {settings.JoyS2, kStart2Key}};
  for (const auto& k : keys)
    if (k.button >= 0) action.keys.push_back({k.vk, !JoyButtonHeld(state, k.button)});
  return action;
}

}  // namespace qova
