// What one reading of the game controller means for the game: the input
// mask and whether to end the run. Its coin and start buttons reach the game
// through the one key rule (GameKeyEvents in bridge/poll.h), which weighs
// them with the keyboard's. Pure: the state, the axes found and the settings
// in, the decision out.
#pragma once

#include <cstdint>
#include <string>

#include "gamemem/game_input.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

// Where a stick axis counts: below `low` or above `high`, the middle fifth
// of its range left as a band around the centre (4000..6000 in the range
// set, 0..10000). A range with no travel (min not below max) is unusable:
// that axis gives no direction.
struct StickBand {
  std::int32_t low = 0, high = 0;
  bool usable = false;
  bool operator==(const StickBand&) const = default;
};
StickBand StickBandOf(JoyRange range);
// "the X axis reports the range 5..5, which has no travel: it gives no
// direction" for each axis of `layout` that has an unusable range; empty
// when each is usable.
std::string UnusableAxes(const JoyLayout& layout);

// Hat 0 positions that count; every other value gives nothing.
namespace hat {
inline constexpr std::uint32_t kUp = 0, kRight = 9000, kDown = 18000, kLeft = 27000;
}

struct JoyAction {
  std::int16_t mask = 0;
  bool exit = false;
};

// The stick's axes count only where `layout` has them, each by the band of
// its own range.
JoyAction MapJoystick(const JoystickState& state, const JoyLayout& layout, const SettingsRecord& settings);

}  // namespace qova
