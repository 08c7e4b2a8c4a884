// What one reading of the game controller means for the game: the input
// mask, the coin and start key events and whether to end the run. Pure: the
// state, the axes found and the settings in, the decision out.
#pragma once

#include <cstdint>
#include <vector>

#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

// The axes report 0..10000; the stick counts only outside 4000..6000, which
// leaves a band of 1000 either side of the centre.
inline constexpr JoyAxisSetup kJoyAxisSetup{2000, 9500, 0, 10000};
inline constexpr std::int32_t kStickLow = 4000;
inline constexpr std::int32_t kStickHigh = 6000;

// Input mask bits, as the game reads them from InputBits.
namespace input_bit {
inline constexpr std::int16_t kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kJump = 32, kFix = 64;
}

// Hat 0 positions that count; every other value gives nothing.
namespace hat {
inline constexpr std::uint32_t kUp = 0, kRight = 9000, kDown = 18000, kLeft = 27000;
}

// Keys the game itself reads for coins and starts.
inline constexpr int kCoinKey = 0x43;    // C
inline constexpr int kStart1Key = 0x31;  // 1
inline constexpr int kStart2Key = 0x32;  // 2

struct JoyKeyEvent {
  int vk = 0;
  bool release = false;
  bool operator==(const JoyKeyEvent&) const = default;
};

struct JoyAction {
  std::int16_t mask = 0;
  // In the order they are to be sent.
  std::vector<JoyKeyEvent> keys;
  bool exit = false;
};

// A negative button number is unbound; one past the 32 button bytes is
// never held.
bool JoyButtonHeld(const JoystickState& state, std::int32_t button);

JoyAction MapJoystick(const JoystickState& state, const JoyAxes& axes, const SettingsRecord& settings);

}  // namespace qova
