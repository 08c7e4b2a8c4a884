#include "control/score_keeper.h"

#include <utility>

#include "settings/run_log.h"

namespace qova {

namespace {
std::string Top(const HighScoreTable& table) { return "top score " + std::to_string(table.high_score); }
}  // namespace

void ScoreKeeper::Configure(std::string program_folder, bool free_play) {
  folder_ = std::move(program_folder);
  free_play_ = free_play;
}

HighScoreTable ScoreKeeper::AsKept(HighScoreTable table) const {
  // The file holds no credits under free play; their being held at 99 is no
  // change of the table.
  if (free_play_) table.credits = 0;
  return table;
}

std::optional<HighScoreTable> ScoreKeeper::Read(MemoryManager& game) const {
  std::optional<HighScoreTable> table = ReadTable(game, !free_play_);
  if (table) *table = AsKept(std::move(*table));
  return table;
}

void ScoreKeeper::LoadInto(MemoryManager& game) {
  Collect();
  if (std::exchange(carry_, false) && last_seen_ && !OwnTable(*last_seen_)) {
    // The game that went held the newest table, on disk or not: the file
    // may be held, or its write still under way. What the schedule knows of
    // the file stays as it is, so the table goes there once it can.
    if (PutTable(game, *last_seen_, !free_play_)) {
      top_score_ = last_seen_->high_score;
      Log(runlog::Event(runlog::kScores, "the game starts with the table the one before it last showed (" +
                                             Top(*last_seen_) + ")"));
    } else {
      // Nothing is lost with it: the table stays the last one seen, which
      // the end saves should no tick read a newer one.
      Log(runlog::FailureEvent("could not put the table the game before showed (" + Top(*last_seen_) +
                               ") into the new one; it is kept for " + folder_ + kHighScoreFile));
    }
    return;
  }
  std::string why;
  const LoadResult loaded = LoadHighScores(files_, &game, folder_, &why);
  if (loaded == LoadResult::kNotATable)
    Log(runlog::Event(runlog::kScores, folder_ + kHighScoreFile + " is not a high-score table (" + why +
                                           "): not loaded, kept as HIScore.bad; the game starts with its own table"));
  else if (loaded == LoadResult::kUnreadable)
    Log(runlog::FailureEvent("could not read " + folder_ + kHighScoreFile + " (" + why +
                             "): not loaded, the game starts with its own table, which never replaces the file's "
                             "unless its top score is higher"));
  schedule_ = {};
  last_seen_.reset();
  own_.reset();
  if (std::optional<HighScoreTable> table = Read(game)) {
    schedule_.Baseline(*table);
    top_score_ = table->high_score;
    last_seen_ = table;
    if (loaded == LoadResult::kUnreadable) own_ = table;
  }
}

void ScoreKeeper::Seen(HighScoreTable table) {
  table = AsKept(std::move(table));
  top_score_ = table.high_score;
  last_seen_ = table;
  Collect();
  // One write at a time: a table seen meanwhile waits for the next tick
  // after it, and the newest one goes then.
  if (!writes_.empty() || !schedule_.Due(table, clock_.NowMs())) return;
  // Credits alone do not make the game's own table worth the file.
  if (OwnTable(table)) return;
  Hand(Write::Kind::kPlaying, table);
}

void ScoreKeeper::Note(MemoryManager& game) {
  if (std::optional<HighScoreTable> table = Read(game)) last_seen_ = std::move(table);
}

void ScoreKeeper::GameGone() {
  Collect();
  carry_ = true;
  if (!last_seen_ || schedule_.OnDisk(*last_seen_) || OwnTable(*last_seen_)) return;
  if (!writes_.empty() && writes_.back()->table == *last_seen_) return;
  Hand(Write::Kind::kGone, *last_seen_);
}

void ScoreKeeper::SaveForTheEnd(MemoryManager* game) {
  // No game attached: nothing to save, and HIScore.dat stays as it is.
  if (!game) return;
  if (const std::optional<HighScoreTable> table = Read(*game)) {
    if (OwnTable(*table)) {
      Log(runlog::Event(runlog::kScores, "the game's table is still its own (" + folder_ + kHighScoreFile +
                                             " could not be read when it started): the file stays as it is"));
      return;
    }
    Hand(Write::Kind::kEnd, *table);
    return;
  }
  // A game gone in the meantime still leaves what the ticks saw of it.
  if (last_seen_) {
    Log(runlog::Event(runlog::kScores, "the game's table could not be read; saving the last one the game showed"));
    SaveLastSeen();
    return;
  }
  Log(runlog::FailureEvent("the game's table could not be read; " + folder_ + kHighScoreFile + " stays as it was"));
}

void ScoreKeeper::SaveLastSeen() {
  Collect();
  if (!last_seen_ || schedule_.OnDisk(*last_seen_) || OwnTable(*last_seen_)) return;
  // Already on its way: the write under way takes it.
  if (!writes_.empty() && writes_.back()->table == *last_seen_) return;
  Hand(Write::Kind::kLastSeen, *last_seen_);
}

bool ScoreKeeper::Saving() {
  Collect();
  return !writes_.empty();
}

void ScoreKeeper::GiveUpWaiting(std::int64_t waited_ms) {
  Collect();
  if (writes_.empty()) return;
  const std::string path = folder_ + kHighScoreFile;
  const Failure failure{"Could not save " + path,
                        "the write did not finish within " + std::to_string(waited_ms / 1000) + " seconds"};
  Log(runlog::FailureEvent(failure.Text() + "; the table was: " + TableFile(writes_.back()->table, free_play_)));
  end_failure_ = failure;
}

void ScoreKeeper::Hand(Write::Kind kind, const HighScoreTable& table) {
  auto write = std::make_shared<Write>();
  write->kind = kind;
  write->table = table;
  write->handed_ms = clock_.NowMs();
  write->only_if_better = own_.has_value();
  writes_.push_back(write);
  // The writer gets copies of all it needs: it may still run when the loop
  // has gone on, or ended.
  files_.WriteLater([write, folder = folder_, free_play = free_play_](FilePort& files) {
    if (write->only_if_better) {
      // The file is looked at on the writer, as the write itself: a file
      // that cannot be read now is tried again later, never written blind.
      const std::string path = folder + kHighScoreFile;
      const FileRead read = files.Read(path);
      if (read.status == ReadStatus::kInUse || read.status == ReadStatus::kUnreadable) {
        write->failure = {"Could not read " + path + " to compare it with the game's table", read.reason};
        write->done.store(true, std::memory_order_release);
        return;
      }
      if (read.status == ReadStatus::kRead)
        if (std::optional<HighScoreTable> held = ReadScoreFile(read.bytes);
            held && held->high_score >= write->table.high_score) {
          write->kept = std::move(held);
          write->done.store(true, std::memory_order_release);
          return;
        }
    }
    write->saved = WriteTable(files, folder, write->table, free_play, &write->failure) == SaveResult::kSaved;
    write->done.store(true, std::memory_order_release);
  });
  // A writer that is done already is taken in now.
  Collect();
}

void ScoreKeeper::Collect() {
  while (!writes_.empty() && writes_.front()->done.load(std::memory_order_acquire)) {
    const std::shared_ptr<Write> write = writes_.front();
    writes_.pop_front();
    Finished(*write);
  }
}

void ScoreKeeper::Finished(const Write& write) {
  const std::string path = folder_ + kHighScoreFile;
  const bool at_the_end = write.kind == Write::Kind::kEnd || write.kind == Write::Kind::kLastSeen;
  if (write.kept) {
    // Nothing to write for this table: the schedule takes it as settled, so
    // the next change is weighed again.
    schedule_.Saved(write.table, write.handed_ms);
    if (at_the_end) end_failure_.reset();
    Log(runlog::Event(runlog::kScores, path + " holds a better table (" + Top(*write.kept) + ") than the game's (" +
                                           Top(write.table) + "), which started as its own: the file is kept"));
    return;
  }
  if (write.saved) {
    schedule_.Saved(write.table, write.handed_ms);
    // The file holds a table of ours now.
    own_.reset();
    last_failure_.clear();
    if (at_the_end) end_failure_.reset();
    const char* how = write.kind == Write::Kind::kPlaying ? "while playing ("
                      : write.kind == Write::Kind::kGone  ? "(the last table the game showed before it went, "
                      : write.kind == Write::Kind::kLastSeen ? "(the last table the game showed, "
                                                             : "(";
    Log(runlog::SavedEvent(path, how + Top(write.table) + ")"));
    return;
  }
  if (!at_the_end) {
    // Tried again from the ticks, the newest table then, once the retry's
    // time has come.
    schedule_.Failed(clock_.NowMs());
    if (write.failure.Text() != last_failure_) Log(runlog::FailureEvent(write.failure.Text() + "; trying again later"));
    last_failure_ = write.failure.Text();
    return;
  }
  // The file could not take the table; the log keeps it, so it is not lost.
  Log(runlog::FailureEvent(write.failure.Text() + "; the table was: " + TableFile(write.table, free_play_)));
  Failure failure = write.failure;
  if (failure.what.empty()) failure.what = "Could not save " + path;
  end_failure_ = failure;
}

bool ScoreKeeper::SaveLeftOver(MemoryManager& game) {
  const std::optional<HighScoreTable> table = Read(game);
  if (!table || WriteTable(files_, folder_, *table, free_play_, nullptr) != SaveResult::kSaved) return false;
  Log(runlog::SavedEvent(folder_ + kHighScoreFile, "from the game left running"));
  return true;
}

}  // namespace qova
