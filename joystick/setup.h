// Which controller the settings choose, and how it is prepared.
#pragma once

#include <cstdint>

#include "ports/ports.h"

namespace qova {

// Dead zone and saturation on X and Y, and the range every axis reports in:
// 0 to 10000 with the centre at 5000, the range the mapping's thresholds
// are built on.
inline constexpr JoyAxisSetup kJoyAxisSetup{2000, 9500, 0, 10000};

// The JoyId to use when `attached` controllers are there: the configured one,
// lowered to the last attached; -1 when none is attached.
std::int32_t ChosenJoyId(std::int32_t joy_id, int attached);

}  // namespace qova
