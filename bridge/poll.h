// The poll cycle's decisions, apart from the system calls that carry them
// out: what the keys ask for, which game cells to read, which patches to
// write, and the April-first spin step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class MemoryManager;

// The keys the game itself reads for a coin and the two starts.
inline constexpr int kCoinKey = 67;    // C
inline constexpr int kStart1Key = 49;  // 1
inline constexpr int kStart2Key = 50;  // 2

// Bits of the input mask, the game's InputBits word.
namespace input_bit {
inline constexpr std::int16_t kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kJump = 32, kFix = 64;
}

struct KeyEvent {
  int vk = 0;
  bool release = false;
  bool operator==(const KeyEvent&) const = default;
};

// What the keyboard asks of one tick.
struct KeyStep {
  // The exit key or key pair is held: the tick ends the run and does
  // nothing else, so no other field is set.
  bool exit = false;
  // Coin, start 1, start 2 in that order, each one unless its step is skipped.
  std::array<KeyEvent, 3> events{};
  std::size_t event_count = 0;
  // Only while no controller is in use; the controller writes it otherwise.
  bool write_mask = false;
  std::int16_t mask = 0;

  std::span<const KeyEvent> Events() const { return {events.data(), event_count}; }
};

// A key code counts as held only when it names a key (1 to 255) that is down.
bool Held(const KeyStates& keys, std::int32_t vk);

// The exit watch, the synthesized keys and the input mask, from the keys as
// they are at one moment.
KeyStep PollKeys(const SettingsRecord& settings, const KeyStates& keys);

// The game cells one tick reads.
struct GameReadings {
  std::int32_t high_score = 0;
  std::int32_t player1_score = 0;
  std::int32_t player2_score = 0;
  std::int16_t credits = 0;
  std::uint8_t active_player = 0;
  // The game's InputBits word, when it was asked for and could be read.
  std::optional<std::int16_t> input_bits;
};

// Reads the cells with one cross-process read over the block that spans
// them; when that block cannot be read, cell by cell, each failed read
// giving 0. InputBits is read only from the block, ActivePlayer only when
// asked for.
GameReadings ReadGameCells(MemoryManager& memory, bool with_input_bits, bool with_active_player);

// The writes that keep free play, the live top score and cocktail mode in
// force.
struct Patches {
  std::optional<std::int16_t> credits;
  std::optional<std::int32_t> high_score;
  std::optional<std::uint8_t> screen_rotation;
};

// `last_active_player` is the player the cocktail step last acted on; it is
// updated here on a change of player.
Patches PollPatches(const SettingsRecord& settings, const GameReadings& seen, std::uint8_t player1_rotation,
                    std::uint8_t player2_rotation, std::uint8_t& last_active_player);

// One step of the April-first spin: one 256th of a turn further.
std::uint8_t NextSpinRotation(std::uint8_t rotation);

}  // namespace qova
