// Controller readings as the unit tests make them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "ports/ports.h"

namespace qova::fixtures {

// A hat that is not pressed.
inline constexpr std::uint32_t kCentred = 0xFFFFFFFF;

// The stick at (x, y) in the range set, the first hat at `hat`, the other
// hats centred, and the `held` buttons down.
inline JoystickState JoyReading(std::int32_t x, std::int32_t y, std::uint32_t hat = kCentred,
                                std::initializer_list<int> held = {}) {
  JoystickState s;
  s.lX = x;
  s.lY = y;
  s.rgdwPOV = {hat, kCentred, kCentred, kCentred};
  for (int b : held) s.rgbButtons.at(static_cast<std::size_t>(b)) = 0x80;
  return s;
}

}  // namespace qova::fixtures
