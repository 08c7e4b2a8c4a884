// The poll cycle's decisions, apart from the system calls that carry them
// out: what the keys ask for, which game cells to read, which patches to
// write, and the April-first spin step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gamemem/game_input.h"
#include "gamemem/high_scores.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class MemoryManager;

// The side of a cocktail table that plays: the one the picture faces.
enum class PlayerUp { kOne, kTwo };

// What the keyboard, and the controller with it, ask of one tick.
struct KeyStep {
  // The exit key or key pair is held: the tick ends the run and does
  // nothing else, so no other field is set.
  bool exit = false;
  // The game's coin, start 1 and start 2 keys in that order, as the
  // controls want each now: down while a control holds it, up while none
  // does. Levels, not events: the synthetic keys send only the changes.
  std::array<KeyEvent, 3> events{};
  std::size_t event_count = 0;
  // Only while the keyboard drives the game; the controller writes it
  // otherwise.
  bool write_mask = false;
  std::int16_t mask = 0;

  std::span<const KeyEvent> Events() const { return {events.data(), event_count}; }
};

// A key code counts as held only when it names a key (1 to 255) that is down.
bool Held(const KeyStates& keys, std::int32_t vk);

// The keys whose state a tick's rules ask for: every key the settings bind,
// and Escape, which always counts toward the exit. The keyboard is read for
// these alone.
KeyStates KeysTheTickReads(const SettingsRecord& settings);

// The one rule for what the game sees of its coin and start keys, whatever
// presses them: each is held while any control bound to it is held (either
// coin key or coin button, a start's key or button) and let go when the
// last one is. `keys` are the keys held now; `pad` and `pad2` the
// controllers' last readings (player 1's and, in cocktail mode, player 2's,
// which shares player 1's button bindings) while each is there, null
// otherwise. A keyboard key bound to the game's own key is left to reach
// the game as itself: qova's events for that key would read back as the
// player's, so only a button holds it for qova.
KeyStep GameKeyEvents(const SettingsRecord& settings, const KeyStates& keys, const JoystickState* pad,
                      const JoystickState* pad2 = nullptr);

// The exit watch, the game's keys and the input mask, from the keys as they
// are at one moment and the controllers' last readings (`pad`, `pad2`, null
// without one); `keyboard_drives` when no controller drives the game for
// `side`, the side that plays (Controller::drives), whose keys then give
// the mask.
KeyStep PollKeys(const SettingsRecord& settings, const KeyStates& keys, bool keyboard_drives,
                 const JoystickState* pad = nullptr, const JoystickState* pad2 = nullptr,
                 PlayerUp side = PlayerUp::kOne);
// The two halves of PollKeys: whether the exit key (or both keys of an AND
// pair) is held, and the keys and mask a tick that does not exit sends.
bool ExitKeysHeld(const SettingsRecord& settings, const KeyStates& keys);
KeyStep KeyOutputs(const SettingsRecord& settings, const KeyStates& keys, bool keyboard_drives,
                   const JoystickState* pad = nullptr, const JoystickState* pad2 = nullptr,
                   PlayerUp side = PlayerUp::kOne);

// The game cells one tick reads.
struct GameReadings {
  std::int32_t high_score = 0;
  std::int32_t player1_score = 0;
  std::int32_t player2_score = 0;
  std::int16_t credits = 0;
  std::uint8_t active_player = 0;
  // The game's InputBits word, when it was asked for and could be read.
  std::optional<std::int16_t> input_bits;
  // The whole high-score table, from the same read, when that read worked.
  std::optional<HighScoreTable> table;
};

// Reads the cells with one cross-process read over the block that spans
// them, which holds the high-score table too; when that block cannot be
// read, cell by cell, each failed read giving 0, and no table. InputBits is
// read only from the block, ActivePlayer only when asked for.
GameReadings ReadGameCells(MemoryManager& memory, bool with_input_bits, bool with_active_player);

// The writes that keep free play, the live top score and cocktail mode in
// force.
struct Patches {
  std::optional<std::int16_t> credits;
  std::optional<std::int32_t> high_score;
  std::optional<std::uint8_t> screen_rotation;
  // Cocktail mode turned the picture to this side with this tick.
  std::optional<PlayerUp> turn;
};

// The cocktail flip's rotations, found at attachment: the game's own and the
// one half a turn from it; and the player the flip last acted on, which
// PollPatches updates on a change of player, with the side the picture
// then faces: a player value other than 0 or 1 turns nothing and leaves it.
struct CocktailFlip {
  std::uint8_t Player1Rotation = 0;
  std::uint8_t Player2Rotation = 0;
  std::uint8_t LastActivePlayer = 0;
  PlayerUp up = PlayerUp::kOne;
};

Patches PollPatches(const SettingsRecord& settings, const GameReadings& seen, CocktailFlip& cocktail);

// The side of the table whose movement, jump and fix reach the game: in
// cocktail mode the side that is up, the one the picture faces; player 1
// otherwise. The other side's movement is ignored; coins, starts and the
// exit control count from both sides at all times.
PlayerUp SideThatPlays(const SettingsRecord& settings, const CocktailFlip& cocktail);

// One side's keys for up, down, left, right, jump and fix: player 1's
// KeyU..KeyF, player 2's Key2U..Key2F.
struct MoveKeys {
  std::int32_t up = 0, down = 0, left = 0, right = 0, jump = 0, fix = 0;
};
MoveKeys MoveKeysOf(const SettingsRecord& settings, PlayerUp side);

// One step of the April-first spin: one 256th of a turn further.
std::uint8_t NextSpinRotation(std::uint8_t rotation);

}  // namespace qova
