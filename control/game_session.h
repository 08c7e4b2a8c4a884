// The game qova started and took over: its process, its main window, its
// memory, its input, and the cocktail flip's rotations found at attachment.
#pragma once

#include <memory>

#include "bridge/poll.h"
#include "control/input_feed.h"
#include "control/synthetic_keys.h"
#include "gamemem/memory_manager.h"
#include "ports/ports.h"

namespace qova {

class GameSession {
 public:
  GameSession(ProcessPort& processes, SyntheticKeys& keys) : processes_(processes), keys_(keys), input_(keys) {}

  // The process as started, ours until the end of the run.
  void Started(std::unique_ptr<GameProcess> process) { process_ = std::move(process); }
  ProcessId pid() const { return process_ ? process_->id() : 0; }
  // Null until the game is started.
  GameProcess* process() const { return process_.get(); }

  // Attachment: the window taken over, and GameMem bound to its process.
  // The synthetic keys go to that window from now on.
  void SetWindow(Hwnd window) {
    GameHwnd_ = window;
    keys_.Aim(window);
  }
  Hwnd GameHwnd() const { return GameHwnd_; }
  void BindMemory(ProcessId owner);
  // The game has gone (it crashed, and is started again): its window and
  // memory are forgotten until the next attachment, and no key goes to it;
  // its process stays until the next one is started.
  void Gone();
  // Null until the memory is bound.
  MemoryManager* GameMem() const { return GameMem_.get(); }

  // The game's input, fed into the memory bound last.
  InputFeed& input() { return input_; }
  CocktailFlip& cocktail() { return cocktail_; }
  const CocktailFlip& cocktail() const { return cocktail_; }

 private:
  ProcessPort& processes_;
  SyntheticKeys& keys_;
  std::unique_ptr<GameProcess> process_;
  Hwnd GameHwnd_ = 0;
  std::unique_ptr<MemoryManager> GameMem_;
  InputFeed input_;
  CocktailFlip cocktail_;
};

}  // namespace qova
