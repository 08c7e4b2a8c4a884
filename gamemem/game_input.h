// The game's input, as both the keyboard poll and the controller mapping
// give it: the bits of its InputBits word, the keys it reads for coins and
// starts, and the key events qova sends. Also the virtual keys the rest of
// qova names. It includes nothing of qova's but the port's key event.
#pragma once

#include <cstdint>

#include "ports/key_event.h"

namespace qova {

// Windows virtual-key codes.
namespace vk {
inline constexpr int kEscape = 0x1B;
inline constexpr int kAlt = 0x12;      // either Alt key
inline constexpr int kLeftAlt = 0xA4;
inline constexpr int kF4 = 0x73;
inline constexpr int kC = 0x43;
inline constexpr int kZ = 0x5A;
inline constexpr int k1 = 0x31;
inline constexpr int k2 = 0x32;
}  // namespace vk

// The keys the game itself reads for a coin and the two starts.
inline constexpr int kCoinKey = vk::kC;
inline constexpr int kStart1Key = vk::k1;
inline constexpr int kStart2Key = vk::k2;

// Bits of the input mask, the game's InputBits word. 16 and the bits above
// 64 are never set.
namespace input_bit {
inline constexpr std::int16_t kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kJump = 32, kFix = 64;
}

}  // namespace qova
