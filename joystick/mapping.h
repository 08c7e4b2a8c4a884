// What one reading of the game controller means for the game: the input
// mask and whether to end the run. Its coin and start buttons reach the game
// through the one key rule (GameKeyEvents in bridge/poll.h), which weighs
// them with the keyboard's. Pure: the state, the axes found and the settings
// in, the decision out.
#pragma once

#include <cstdint>

#include "gamemem/game_input.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

// The axes report 0..10000 (see setup.h); the stick counts only outside
// 4000..6000, which leaves a band of 1000 either side of the centre.
inline constexpr std::int32_t kStickLow = 4000;
inline constexpr std::int32_t kStickHigh = 6000;

// Hat 0 positions that count; every other value gives nothing.
namespace hat {
inline constexpr std::uint32_t kUp = 0, kRight = 9000, kDown = 18000, kLeft = 27000;
}

struct JoyAction {
  std::int16_t mask = 0;
  bool exit = false;
};

JoyAction MapJoystick(const JoystickState& state, const JoyAxes& axes, const SettingsRecord& settings);

}  // namespace qova
