// Which controller the settings choose, and how it is prepared.
#pragma once

#include <cstdint>

#include "ports/ports.h"

namespace qova {

// Dead zone and saturation on X and Y, and the range every axis is asked to
// report in: 0 to 10000 with the centre at 5000. A device may keep its own;
// the mapping's thresholds come from the range it reports (JoyLayout).
inline constexpr JoyAxisSetup kJoyAxisSetup{2000, 9500, 0, 10000};
inline constexpr JoyRange kJoySetRange{kJoyAxisSetup.range_min, kJoyAxisSetup.range_max};
// X and Y reported, in the range set.
inline constexpr JoyLayout kJoyLayoutXY{{true, true}, kJoySetRange, kJoySetRange};

// The JoyId to use when `attached` controllers are there: the configured one,
// lowered to the last attached; -1 when none is attached.
std::int32_t ChosenJoyId(std::int32_t joy_id, int attached);

}  // namespace qova
