// The high-score table carried between runs in HIScore.dat: seven lines
// (top score, five high-score texts, credits), each ended by CR LF.
#pragma once

#include <string>

#include "gamemem/memory_manager.h"
#include "ports/ports.h"

namespace qova {

enum class LoadResult {
  kLoaded,        // the file was read and its fields written
  kNoFile,        // no file: top score and credits written as 0, texts kept
  kNoGameMemory,  // GameMem null; nothing done
};

// Copies hiscore.dat from the program folder into the game's memory.
// `game_mem` null means there is no game to load into.
LoadResult LoadHighScores(FilePort& files, MemoryManager* game_mem, const std::string& program_folder);

enum class SaveResult {
  kSaved,
  kNoGameMemory,       // GameMem null or without a process; file untouched
  kMemoryUnreadable,   // a read from the game failed; file untouched
  kWriteFailed,        // the file could not be replaced; its old content stays
};

// Replaces HIScore.dat in the program folder with the game's current table,
// in one atomic write. Credits are saved as 0 under free play. The file is
// left as it was unless every value could be read from the game.
SaveResult SaveHighScores(FilePort& files, MemoryManager* game_mem, const std::string& program_folder,
                          bool free_play, Failure* failure = nullptr);

}  // namespace qova
