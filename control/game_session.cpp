#include "control/game_session.h"

#include <utility>

namespace qova {

void GameSession::BindMemory(ProcessId owner) {
  GameMem_ = std::make_unique<MemoryManager>(processes_);
  GameMem_->PID(static_cast<std::int32_t>(owner));
  // A new binding knows nothing yet of what the game holds.
  input_.Bind(GameMem_.get());
  cocktail_ = {};
}

void GameSession::Gone() {
  GameHwnd_ = 0;
  keys_.Aim(0);
  input_.Bind(nullptr);
  GameMem_.reset();
  cocktail_ = {};
}

}  // namespace qova
