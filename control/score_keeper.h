// The high-score table between the game and HIScore.dat, for the whole run:
// the load at attachment, the table the saves start from, the saves while
// the game plays, the save at the end and the table of a game a qova before
// left running. The free-play rule (the file keeps no credits then) is
// applied here and nowhere else. Its saves go to the file port's writer off
// the loop: a tick hands a table over and goes on; what a write did is
// learnt (and logged) on the loop, by a later call.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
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
  // Free play turned on or off during the run (the service menu): the
  // tables saved from now on follow it.
  void FreePlayChanged(bool free_play) { free_play_ = free_play; }

  // Attachment: the table the game starts from goes into it, then the table
  // as it stands is what the saves while playing start from, so that a
  // change made from here on, however soon, is saved. A game started again
  // after its crash gets the newest table the run has seen, whatever became
  // of its write; any other gets HIScore.dat.
  void LoadInto(MemoryManager& game);
  // The table one tick has read: handed to the writer when the schedule
  // says so and no write is under way (the newest table goes next).
  void Seen(HighScoreTable table);
  // The table as the game's memory holds it now is the last one seen: for
  // a game about to be ended, whose ticks may have missed its last change.
  void Note(MemoryManager& game);
  // The game has gone and is started again: the last table it showed goes
  // to the next one, and to disk as a save while playing (tried again until
  // the file takes it).
  void GameGone();
  // The save at the end of the run from the game's memory (null: no game,
  // and HIScore.dat stays as it is), handed to the writer.
  void SaveForTheEnd(MemoryManager* game);
  // The last table a tick saw, should it not be on disk yet (a change inside
  // the gap between saves): for a game that has gone, whose memory can no
  // longer be read. Handed to the writer.
  void SaveLastSeen();
  // Whether a write handed over has not finished yet. Never waits.
  bool Saving();
  // The end gives up waiting for the writer after `waited_ms`: the table is
  // kept in the log, and the end's save counts as failed.
  void GiveUpWaiting(std::int64_t waited_ms);
  // Once nothing is being saved: the failure of the last save of the end,
  // if it failed.
  const std::optional<Failure>& end_failure() const { return end_failure_; }
  // The save from a game a qova before us left running, made at once (at
  // start-up, before the new game loads the file); true when saved.
  bool SaveLeftOver(MemoryManager& game);
  // The game's top score as this run last saw it: loaded at attachment,
  // then from each table a tick reads; none before the first.
  std::optional<std::int32_t> top_score() const { return top_score_; }

 private:
  // The table as the file keeps it.
  HighScoreTable AsKept(HighScoreTable table) const;
  std::optional<HighScoreTable> Read(MemoryManager& game) const;
  // One table handed to the writer, and what became of it.
  struct Write {
    // kGone: the last table of a game that has gone, to be started again.
    enum class Kind { kPlaying, kGone, kEnd, kLastSeen };
    Kind kind;
    HighScoreTable table;
    std::int64_t handed_ms;
    // The table descends from the game's own, HIScore.dat unread: it goes
    // to disk only over a file that holds a lower top score (or none).
    bool only_if_better = false;
    // Set by the writer, read once `done` is.
    bool saved = false;
    // The file's table, which is the better one, when it was kept.
    std::optional<HighScoreTable> kept;
    Failure failure;
    std::atomic<bool> done{false};
  };
  void Hand(Write::Kind kind, const HighScoreTable& table);
  // The table is still the one the game started with on its own, HIScore.dat
  // unread: nothing for the file.
  bool OwnTable(const HighScoreTable& table) const { return own_ && SameScores(table, *own_); }
  // Takes in every write the writer has finished, in the order handed over.
  void Collect();
  void Finished(const Write& write);
  void Log(const std::string& event) { log_.Write(event); }

  FilePort& files_;
  ClockPort& clock_;
  LogPort& log_;
  std::string folder_;
  bool free_play_ = false;
  SaveSchedule schedule_;
  // The newest table seen of a game this run: what a game started again
  // after a crash starts from (`carry_`).
  std::optional<HighScoreTable> last_seen_;
  std::optional<std::int32_t> top_score_;
  bool carry_ = false;
  // The table a game started with on its own, because HIScore.dat was there
  // but could not be read; until a table of ours is on disk, none replaces
  // a file holding a better one.
  std::optional<HighScoreTable> own_;
  // Handed to the writer and not yet taken in, oldest first.
  std::deque<std::shared_ptr<Write>> writes_;
  std::optional<Failure> end_failure_;
  // The last failure of the saves while playing, told once.
  std::string last_failure_;
};

}  // namespace qova
