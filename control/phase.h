// The run's phases, in the order they come. App holds the one in force; the
// owners it calls say which follows.
#pragma once

namespace qova {

enum class Phase {
  kWaitingForFiles,   // qova.cfg or HIScore.dat is held by another program
  kStarting,          // from the load handler until the game is started
  kWaitingForScreen,  // the monitor the settings choose is not attached yet
  kClosingLeftOver,   // a game a qova before left running is being closed
  kWaitingForWindow,  // the game runs; its window is not there yet
  kAttached,          // the game's window and memory are ours
  kRestarting,        // the game crashed; it starts again with its table
  kEnding,            // the end has been asked for; nothing else is handled
};

}  // namespace qova
