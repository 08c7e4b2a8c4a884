#include "joystick/presence.h"

#include <algorithm>

#include "joystick/setup.h"

namespace qova {

JoystickState NeutralJoyState() {
  constexpr std::int32_t centre = (kJoyAxisSetup.range_min + kJoyAxisSetup.range_max) / 2;
  JoystickState s;
  s.lX = s.lY = s.lZ = centre;
  s.lRx = s.lRy = s.lRz = centre;
  s.rglSlider.fill(centre);
  s.rgdwPOV.fill(kHatCentred);
  s.rgbButtons.fill(0);
  return s;
}

JoystickState NeutralJoyState(const JoyLayout& layout) {
  JoystickState s = NeutralJoyState();
  auto centre = [](JoyRange r) { return static_cast<std::int32_t>((std::int64_t{r.min} + r.max) / 2); };
  s.lX = centre(layout.x);
  s.lY = centre(layout.y);
  return s;
}

JoyReadMeaning MeaningOf(JoyRead read) {
  switch (read) {
    case JoyRead::kOk: return JoyReadMeaning::kFresh;
    case JoyRead::kNotAcquired:
    case JoyRead::kInputLost: return JoyReadMeaning::kAcquireAgain;
    case JoyRead::kOther: break;
  }
  return JoyReadMeaning::kLast;
}

bool JoyLookDue(std::int64_t now_ms, std::int64_t last_look_ms) { return now_ms - last_look_ms >= kJoyLookIntervalMs; }

JoyLookCause JoyLooks::Due(std::int64_t now_ms, std::uint64_t device_changes) const {
  if (device_changes != seen_changes_) return JoyLookCause::kDeviceChange;
  return JoyLookDue(now_ms, last_look_ms_) ? JoyLookCause::kInterval : JoyLookCause::kNone;
}

std::int64_t JoyLooks::MsToInterval(std::int64_t now_ms) const {
  return std::max<std::int64_t>(0, last_look_ms_ + kJoyLookIntervalMs - now_ms);
}

JoyLook NextJoyLook(bool holds_device, int failed_acquires) {
  return holds_device && failed_acquires < kJoyAcquiresBeforeListing ? JoyLook::kAcquire : JoyLook::kList;
}

std::int32_t ChooseListed(std::span<const JoyInstance> listed, const std::optional<JoyInstance>& last,
                          std::int32_t joy_id) {
  if (last) {
    auto it = std::find(listed.begin(), listed.end(), *last);
    if (it != listed.end()) return static_cast<std::int32_t>(it - listed.begin()) + 1;
  }
  return ChosenJoyId(joy_id, static_cast<int>(listed.size()));
}

}  // namespace qova
