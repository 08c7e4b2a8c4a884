#include "control/input_feed.h"

#include "gamemem/game_map.h"

namespace qova {

void InputFeed::Bind(MemoryManager* memory) {
  memory_ = memory;
  word_.reset();
}

KeyStates InputFeed::SendKeys(const KeyStep& step) {
  KeyStates was;
  for (const KeyEvent& key : step.Events()) was.set(static_cast<std::size_t>(key.vk), keys_.down(key.vk));
  keys_.Hold(step.Events());
  KeyStates pressed;
  for (const KeyEvent& key : step.Events())
    if (!was.test(static_cast<std::size_t>(key.vk)) && keys_.down(key.vk)) pressed.set(static_cast<std::size_t>(key.vk));
  return pressed;
}

void InputFeed::Write(std::int16_t mask) {
  if (!memory_) return;
  memory_->writeInteger(cells::InputBits.address, mask);
  word_ = mask;
}

void InputFeed::FromKeyboard(std::int16_t mask) {
  // A changed mask goes out before the tick's read, so a key reaches the
  // game as early as the tick allows.
  if (word_ != mask) Write(mask);
}

void InputFeed::Seen(std::optional<std::int16_t> word, std::int16_t mask) {
  word_ = word;
  // The game changed the word since, or it could not be read.
  if (word && *word != mask) Write(mask);
}

void InputFeed::FromController(std::int16_t mask) {
  Write(mask);
  word_.reset();
}

}  // namespace qova
