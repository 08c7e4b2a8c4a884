// The high-score table carried between runs in HIScore.dat: seven lines
// (top score, five high-score texts, credits), each ended by CR LF.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gamemem/game_map.h"
#include "gamemem/memory_manager.h"
#include "ports/ports.h"

namespace qova {

// The table: the top score, the five texts and the credits. As the game
// holds it, each text is up to 15 characters, cut at the first NUL; read
// from HIScore.dat, a text may be longer, and loading cuts it.
struct HighScoreTable {
  std::int32_t high_score = 0;
  std::array<std::string, 5> texts;
  std::int16_t credits = 0;
  bool operator==(const HighScoreTable&) const = default;
};

// The span of the game's memory that holds the whole table, texts first.
inline constexpr std::uint32_t kTableFirst = cells::HighScoreText[0].address;
inline constexpr std::uint32_t kTableEnd = cells::Credits.address + 2;
static_assert(kTableFirst < cells::HighScore.address && cells::HighScore.address < cells::Credits.address);

// Free play saves no credits, so the table then ends with the top score.
inline constexpr std::uint32_t kTableEndWithoutCredits = cells::HighScore.address + 4;

// The table from bytes read from the game starting at `first`; nullopt when
// they do not cover it. Without the credits (free play) they stay 0.
std::optional<HighScoreTable> TableFrom(std::span<const unsigned char> bytes, std::uint32_t first,
                                        bool with_credits = true);

// The table in one read, so that it is never a mix of two moments; nullopt
// when that read fails.
std::optional<HighScoreTable> ReadTable(MemoryManager& game_mem, bool with_credits = true);

// Puts `table` into the game's memory as it is: each text fills its slot's
// 15 characters, NULs after it, so that the table reads back the same; the
// credits too, `with_credits`. False when a write failed.
bool PutTable(MemoryManager& game_mem, const HighScoreTable& table, bool with_credits = true);

// Whether two tables hold the same scores and names, whatever their credits.
inline bool SameScores(const HighScoreTable& a, const HighScoreTable& b) {
  return a.high_score == b.high_score && a.texts == b.texts;
}

// HIScore.dat's seven lines for `table`; the credits as 0 under free play.
std::string TableFile(const HighScoreTable& table, bool free_play);

// HIScore.dat read the way SaveHighScores writes it, or as a person's
// editor may leave it: its lines are those of TextFileLines, as qova.cfg's
// (after a UTF-8 byte-order mark; a line ends at CR LF, CR or LF alone, the
// last may lack its end), and there are exactly seven. Blanks around a
// number do not count; a text keeps its own, as the game wrote it.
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
  kUnreadable,    // the file is there but could not be read: nothing written
};

// Copies hiscore.dat from the program folder into the game's memory.
// `game_mem` null means there is no game to load into. A file that is not a
// table is not loaded, so the game keeps its own; it is copied unchanged to
// HIScore.bad (replacing an older one) before the next save replaces it,
// and `why` says what is wrong with it (and whether the copy failed). A file
// that is there but cannot be read (another program holds it) is not taken
// for a missing one: the game keeps its own table, `why` says why, and the
// next save keeps the file as HIScore.bak once it can read it.
LoadResult LoadHighScores(FilePort& files, MemoryManager* game_mem, const std::string& program_folder,
                          std::string* why = nullptr);

enum class SaveResult {
  kSaved,
  kNoGameMemory,       // GameMem null or without a process; file untouched
  kMemoryUnreadable,   // a read from the game failed; file untouched
  kWriteFailed,        // the file could not be replaced; its old content stays
};

// Replaces HIScore.dat in the program folder with `table`, in one atomic
// write; the file it replaces is kept as HIScore.bak when it is a table.
SaveResult WriteTable(FilePort& files, const std::string& program_folder, const HighScoreTable& table,
                      bool free_play, Failure* failure = nullptr);

// Replaces HIScore.dat with the game's current table (read in one go). The
// file is left as it was unless the whole table could be read from the game.
SaveResult SaveHighScores(FilePort& files, MemoryManager* game_mem, const std::string& program_folder,
                          bool free_play, Failure* failure = nullptr);

inline constexpr const char* kHighScoreFile = "\\HIScore.dat";
inline constexpr const char* kHighScoreBackup = "\\HIScore.bak";
inline constexpr const char* kHighScoreSetAside = "\\HIScore.bad";

}  // namespace qova
