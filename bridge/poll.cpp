#include "bridge/poll.h"

#include <algorithm>
#include <initializer_list>

#include "gamemem/game_map.h"
#include "gamemem/little_endian.h"
#include "gamemem/memory_manager.h"

namespace qova {

bool Held(const KeyStates& keys, std::int32_t vk) { return vk > 0 && vk < 256 && keys.test(static_cast<std::size_t>(vk)); }

KeyStates KeysTheTickReads(const SettingsRecord& settings) {
  return KeysBound(settings).set(static_cast<std::size_t>(vk::kEscape));
}

bool ExitKeysHeld(const SettingsRecord& s, const KeyStates& keys) {
  if (!s.ExitKeysAnd) return s.KeyExit != 0 && Held(keys, s.KeyExit);
  return s.KeyExit != 0 && s.KeyExit2 != 0 && Held(keys, s.KeyExit) && Held(keys, s.KeyExit2);
}

KeyStep GameKeyEvents(const SettingsRecord& s, const KeyStates& keys, const JoystickState* pad,
                      const JoystickState* pad2) {
  const struct {
    int vk;
    std::int32_t key1, key2;
    std::int32_t button1, button2;
  } game_keys[] = {{kCoinKey, s.KeyC1, s.KeyC2, s.JoyC1, s.JoyC2},
                   {kStart1Key, s.KeyS1, s.KeyS1, s.JoyS1, s.JoyS1},
                   {kStart2Key, s.KeyS2, s.KeyS2, s.JoyS2, s.JoyS2}};
  auto held_on = [](const JoystickState* p, std::int32_t b1, std::int32_t b2) {
    return p && (JoyButtonHeld(*p, b1) || JoyButtonHeld(*p, b2));
  };
  KeyStep step;
  for (const auto& k : game_keys) {
    const bool by_button = held_on(pad, k.button1, k.button2) || held_on(pad2, k.button1, k.button2);
    const bool by_itself = k.key1 == k.vk || k.key2 == k.vk;
    const bool held = by_button || (!by_itself && (Held(keys, k.key1) || Held(keys, k.key2)));
    step.events[step.event_count++] = {k.vk, !held};
  }
  return step;
}

MoveKeys MoveKeysOf(const SettingsRecord& s, PlayerUp side) {
  if (side == PlayerUp::kTwo) return {s.Key2U, s.Key2D, s.Key2L, s.Key2R, s.Key2J, s.Key2F};
  return {s.KeyU, s.KeyD, s.KeyL, s.KeyR, s.KeyJ, s.KeyF};
}

PlayerUp SideThatPlays(const SettingsRecord& s, const CocktailFlip& cocktail) {
  return s.Cocktail ? cocktail.up : PlayerUp::kOne;
}

KeyStep KeyOutputs(const SettingsRecord& s, const KeyStates& keys, bool keyboard_drives, const JoystickState* pad,
                   const JoystickState* pad2, PlayerUp side) {
  KeyStep step = GameKeyEvents(s, keys, pad, pad2);
  auto held = [&keys](std::int32_t vk) { return Held(keys, vk); };
  const MoveKeys k = MoveKeysOf(s, side);
  using namespace input_bit;
  int mask = 0;
  if (held(k.jump)) mask |= kJump;
  if (held(k.fix)) mask |= kFix;
  if (held(k.up)) mask |= kUp;
  if (held(k.down)) mask |= kDown;
  if (held(k.left)) mask |= kLeft;
  if (held(k.right)) mask |= kRight;
  step.mask = static_cast<std::int16_t>(mask);
  step.write_mask = keyboard_drives;
  return step;
}

KeyStep PollKeys(const SettingsRecord& s, const KeyStates& keys, bool keyboard_drives, const JoystickState* pad,
                 const JoystickState* pad2, PlayerUp side) {
  // A tick that exits does nothing else.
  if (ExitKeysHeld(s, keys)) {
    KeyStep step;
    step.exit = true;
    return step;
  }
  return KeyOutputs(s, keys, keyboard_drives, pad, pad2, side);
}

namespace {

constexpr std::uint32_t End(const Cell& c) { return c.address + static_cast<std::uint32_t>(CellWidth(c.type)); }

// The widest block a tick reads: every cell it may ask for.
constexpr std::uint32_t kBlockFirst = std::min({cells::InputBits.address, cells::HighScore.address,
                                                cells::Player1Score.address, cells::Player2Score.address,
                                                cells::Credits.address, cells::ActivePlayer.address});
constexpr std::uint32_t kBlockEnd = std::max({End(cells::InputBits), End(cells::HighScore), End(cells::Player1Score),
                                              End(cells::Player2Score), End(cells::Credits), End(cells::ActivePlayer)});
constexpr std::size_t kMaxBlock = kBlockEnd - kBlockFirst;
// Every block a tick reads holds the high-score table.
static_assert(kTableFirst >= std::min({cells::HighScore.address, cells::Player1Score.address,
                                        cells::Player2Score.address, cells::Credits.address}) &&
              kTableEnd <= std::max({End(cells::HighScore), End(cells::Player1Score), End(cells::Player2Score),
                                     End(cells::Credits)}));
static_assert(kMaxBlock <= 64 * 1024, "the tick's cells no longer lie close together");

}  // namespace

GameReadings ReadGameCells(MemoryManager& memory, bool with_input_bits, bool with_active_player) {
  // The cross-process call, not the bytes it copies, is what costs: one
  // read of the span replaces a read per cell.
  std::uint32_t first = std::min({cells::HighScore.address, cells::Player1Score.address, cells::Player2Score.address,
                                  cells::Credits.address});
  std::uint32_t end = std::max({End(cells::HighScore), End(cells::Player1Score), End(cells::Player2Score),
                                End(cells::Credits)});
  for (auto [wanted, cell] : {std::pair{with_input_bits, cells::InputBits}, {with_active_player, cells::ActivePlayer}})
    if (wanted) {
      first = std::min(first, cell.address);
      end = std::max(end, End(cell));
    }

  GameReadings r;
  std::array<unsigned char, kMaxBlock> block;  // filled by the read; not initialised on purpose
  if (memory.readBlock(first, block.data(), end - first)) {
    auto at = [&](const Cell& c) { return FromLittleEndian(block.data() + (c.address - first), CellWidth(c.type)); };
    r.high_score = static_cast<std::int32_t>(at(cells::HighScore));
    r.player1_score = static_cast<std::int32_t>(at(cells::Player1Score));
    r.player2_score = static_cast<std::int32_t>(at(cells::Player2Score));
    r.credits = static_cast<std::int16_t>(static_cast<std::uint16_t>(at(cells::Credits)));
    if (with_active_player) r.active_player = static_cast<std::uint8_t>(at(cells::ActivePlayer));
    if (with_input_bits) r.input_bits = static_cast<std::int16_t>(static_cast<std::uint16_t>(at(cells::InputBits)));
    r.table = TableFrom(std::span(block.data(), end - first), first);
    return r;
  }
  // An unreadable page inside the block must not cost the cells around it.
  r.high_score = memory.readLong(cells::HighScore.address);
  r.player1_score = memory.readLong(cells::Player1Score.address);
  r.player2_score = memory.readLong(cells::Player2Score.address);
  r.credits = memory.readInteger(cells::Credits.address);
  if (with_active_player) r.active_player = memory.readByte(cells::ActivePlayer.address);
  return r;
}

Patches PollPatches(const SettingsRecord& s, const GameReadings& seen, CocktailFlip& cocktail) {
  Patches p;
  if (seen.credits != 99 && s.FreePlay) p.credits = 99;
  if (seen.player1_score > seen.high_score || seen.player2_score > seen.high_score)
    p.high_score = seen.player1_score > seen.player2_score ? seen.player1_score : seen.player2_score;
  if (s.Cocktail && seen.active_player != cocktail.LastActivePlayer) {
    cocktail.LastActivePlayer = seen.active_player;
    if (seen.active_player == 0) p.screen_rotation = cocktail.Player1Rotation;
    if (seen.active_player == 1) p.screen_rotation = cocktail.Player2Rotation;
    if (seen.active_player <= 1) p.turn = cocktail.up = seen.active_player == 0 ? PlayerUp::kOne : PlayerUp::kTwo;
  }
  return p;
}

std::uint8_t NextSpinRotation(std::uint8_t rotation) {
  return rotation < 255 ? static_cast<std::uint8_t>(rotation + 1) : std::uint8_t{0};
}

}  // namespace qova
