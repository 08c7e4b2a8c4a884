// The high-score table between the game and HIScore.dat, for the whole run:
// the load at attachment, the table the saves start from, the saves while
// the game plays, the save at the end and the table of a game a qova before
// left running. The free-play rule (the file keeps no credits then) is
// applied here and nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "control/save_schedule.h"
#include "gamemem/high_scores.h"
#include "gamemem/memory_manager.h"
#include "ports/ports.h"

namespace qova {

class ScoreKeeper {
 public:
  ScoreKeeper(FilePort& files, ClockPort& clock, LogPort& log) : files_(files), clock_(clock), log_(log) {}

  // The program folder and the FreePlay setting, once they are known.
  void Configure(std::string program_folder, bool free_play);

  // Attachment: HIScore.dat into the game, then the table as it stands is
  // what the saves while playing start from, so that a change made from
  // here on, however soon, is saved.
  void LoadInto(MemoryManager& game);
  // The table one tick has read: saved when the schedule says so.
  void Seen(HighScoreTable table);
  // The save at the end of the run from the game's memory (null: no game,
  // and HIScore.dat stays as it is); the failure, if any.
  std::optional<Failure> SaveForTheEnd(MemoryManager* game);
  // The last table a tick saw, should it not be on disk yet (a change inside
  // the gap between saves): for a game that has gone, whose memory can no
  // longer be read. The failure, if any.
  std::optional<Failure> SaveLastSeen();
  // The save from a game a qova before us left running; true when saved.
  bool SaveLeftOver(MemoryManager& game);

 private:
  // The table as the file keeps it.
  HighScoreTable AsKept(HighScoreTable table) const;
  std::optional<HighScoreTable> Read(MemoryManager& game) const;
  bool Write(const HighScoreTable& table, Failure* failure);
  // The save at the end of `table`; `what` says which table it is.
  std::optional<Failure> SaveAtTheEnd(const HighScoreTable& table, const std::string& what);
  void Log(const std::string& event) { log_.Write(event); }

  FilePort& files_;
  ClockPort& clock_;
  LogPort& log_;
  std::string folder_;
  bool free_play_ = false;
  SaveSchedule schedule_;
  std::optional<HighScoreTable> last_seen_;
  // The last failure of the saves while playing, told once.
  std::string last_failure_;
};

}  // namespace qova
