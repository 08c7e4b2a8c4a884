// The game's input, whoever drives it: the word InputBits in the game's
// memory and the coin and start keys. The keyboard's tick and the
// controller's changes both hand their part over here, and only here is
// InputBits written, with the one cache of what the word holds.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/poll.h"
#include "gamemem/game_input.h"
#include "gamemem/memory_manager.h"
#include "control/synthetic_keys.h"

namespace qova {

class InputFeed {
 public:
  explicit InputFeed(SyntheticKeys& keys) : keys_(keys) {}

  // The game's memory from now on (null: none); nothing is known of a new
  // binding's word.
  void Bind(MemoryManager* memory);
  // The game's coin and start keys as the one key rule gives them
  // (GameKeyEvents), held for the game by the synthetic keys: a press as a
  // key goes down, a release as it goes up. The keys pressed by this call,
  // as they went out.
  KeyStates SendKeys(const KeyStep& step);

  // The keyboard's mask for one tick: written only when the word is not
  // known to hold it, since the tick reads the word back (Seen).
  void FromKeyboard(std::int16_t mask);
  // What the tick's read found in the word (nothing: it could not be read);
  // a word the game changed since gets the mask again.
  void Seen(std::optional<std::int16_t> word, std::int16_t mask);
  // The controller's mask, on each change of its state: always written, as
  // nothing reads the word back while the controller drives.
  void FromController(std::int16_t mask);
  // The other source drives the game from now on: whatever was known of
  // the word no longer counts.
  void HandOver() { word_.reset(); }

  // What the feed last knew the word to hold.
  std::optional<std::int16_t> word() const { return word_; }

 private:
  void Write(std::int16_t mask);

  SyntheticKeys& keys_;
  MemoryManager* memory_ = nullptr;
  std::optional<std::int16_t> word_;
};

}  // namespace qova
