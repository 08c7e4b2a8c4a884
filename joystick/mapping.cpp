#include "joystick/mapping.h"

namespace qova {

StickBand StickBandOf(JoyRange range) {
  if (range.min >= range.max) return {};
  // In 64 bits: a device's own range may span all of 32.
  const std::int64_t span = std::int64_t{range.max} - range.min;
  return {static_cast<std::int32_t>(range.min + span * 2 / 5), static_cast<std::int32_t>(range.min + span * 3 / 5),
          true};
}

std::string UnusableAxes(const JoyLayout& layout) {
  std::string text;
  const struct {
    std::size_t axis;
    JoyRange range;
    const char* name;
  } axes[] = {{joy_axis::kX, layout.x, "X"}, {joy_axis::kY, layout.y, "Y"}};
  for (const auto& a : axes) {
    if (!layout.axes[a.axis] || StickBandOf(a.range).usable) continue;
    text += std::string(text.empty() ? "" : "; ") + "the " + a.name + " axis reports the range " +
            std::to_string(a.range.min) + ".." + std::to_string(a.range.max) +
            ", which has no travel: it gives no direction";
  }
  return text;
}

JoyAction MapJoystick(const JoystickState& state, const JoyLayout& layout, const SettingsRecord& settings) {
  JoyAction action;
  int mask = 0;
  if (const StickBand x = StickBandOf(layout.x); layout.axes[joy_axis::kX] && x.usable) {
    if (state.lX > x.high) mask |= input_bit::kRight;
    if (state.lX < x.low) mask |= input_bit::kLeft;
  }
  if (const StickBand y = StickBandOf(layout.y); layout.axes[joy_axis::kY] && y.usable) {
    if (state.lY > y.high) mask |= input_bit::kDown;
    if (state.lY < y.low) mask |= input_bit::kUp;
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
