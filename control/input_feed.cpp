#include "control/input_feed.h"

#include "gamemem/game_map.h"

namespace qova {

void InputFeed::Bind(MemoryManager* memory) {
  memory_ = memory;
  word_.reset();
}

void InputFeed::SendKeys(const KeyStep& step) {
  for (const KeyEvent& key : step.Events())
    if (keyboard_.Send(key.vk, key.release)) pressed_.set(static_cast<std::size_t>(key.vk), !key.release);
  for (int vk : step.LeftToPlayer())
    if (pressed_.test(static_cast<std::size_t>(vk)) && keyboard_.Send(vk, true)) pressed_.reset(static_cast<std::size_t>(vk));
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
