// The high-score table carried between runs in HIScore.dat: seven lines
// (top score, five high-score texts, credits), each ended by CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gamemem/memory_manager.h"
#include "ports/ports.h"

namespace qova {

// The table: the top score, the five texts and the credits. Read from
// HIScore.dat, a text may be longer than the game's 15 characters; loading
// cuts it.
struct HighScoreTable {
  std::int32_t high_score = 0;
  std::array<std::string, 5> texts;
  std::int16_t credits = 0;
  bool operator==(const HighScoreTable&) const = default;
};

// HIScore.dat read the way SaveHighScores writes it. A line ends at CR LF,
// CR or LF alone (the last may lack its end), and there are exactly seven.
// Lines 1 and 7 hold a whole number within 32 and 16 bits, with an optional
// sign and blanks around it; lines 2 to 6 hold printable text (space to
// tilde), of any length. Anything else is not a table: nullopt, with the
// reason in `why`.
std::optional<HighScoreTable> ReadScoreFile(std::string_view bytes, std::string* why = nullptr);

enum class LoadResult {
  kLoaded,        // the file was read and its fields written
  kNoFile,        // no file: top score and credits written as 0, texts kept
  kNoGameMemory,  // GameMem null; nothing done
  kNotATable,     // the file is no table: nothing written, the file kept as HIScore.bad
};

// Copies hiscore.dat from the program folder into the game's memory.
// `game_mem` null means there is no game to load into. A file that is not a
// table is not loaded, so the game keeps its own; it is copied unchanged to
// HIScore.bad (replacing an older one) before the next save replaces it,
// and `why` says what is wrong with it (and whether the copy failed).
LoadResult LoadHighScores(FilePort& files, MemoryManager* game_mem, const std::string& program_folder,
                          std::string* why = nullptr);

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
