#include "control/score_keeper.h"

#include <utility>

namespace qova {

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

bool ScoreKeeper::Write(const HighScoreTable& table, Failure* failure) {
  return WriteTable(files_, folder_, table, free_play_, failure) == SaveResult::kSaved;
}

void ScoreKeeper::LoadInto(MemoryManager& game) {
  std::string why;
  if (LoadHighScores(files_, &game, folder_, &why) == LoadResult::kNotATable)
    Log(folder_ + kHighScoreFile + " is not a high-score table (" + why +
        "): not loaded, kept as HIScore.bad; the game starts with its own table");
  schedule_ = {};
  last_seen_.reset();
  if (std::optional<HighScoreTable> table = Read(game)) schedule_.Baseline(*table);
}

void ScoreKeeper::Seen(HighScoreTable table) {
  table = AsKept(std::move(table));
  last_seen_ = table;
  const std::int64_t now = clock_.NowMs();
  if (!schedule_.Due(table, now)) return;
  Failure failure;
  if (Write(table, &failure)) {
    schedule_.Saved(table, now);
    last_failure_.clear();
    Log("saved " + folder_ + kHighScoreFile + " while playing (top score " + std::to_string(table.high_score) + ")");
    return;
  }
  schedule_.Failed(now);
  if (failure.Text() != last_failure_) Log("failure: " + failure.Text() + "; trying again later");
  last_failure_ = failure.Text();
}

std::optional<Failure> ScoreKeeper::SaveForTheEnd(MemoryManager* game) {
  // No game attached: nothing to save, and HIScore.dat stays as it is.
  if (!game) return std::nullopt;
  const std::optional<HighScoreTable> table = Read(*game);
  if (table) return SaveAtTheEnd(*table, "");
  // A game gone in the meantime still leaves what the ticks saw of it.
  if (last_seen_) {
    Log("the game's table could not be read; saving the last one the game showed");
    return SaveLastSeen();
  }
  Log("failure: the game's table could not be read; " + folder_ + kHighScoreFile + " stays as it was");
  return std::nullopt;
}

std::optional<Failure> ScoreKeeper::SaveLastSeen() {
  if (!last_seen_ || schedule_.OnDisk(*last_seen_)) return std::nullopt;
  return SaveAtTheEnd(*last_seen_, "the last table the game showed, ");
}

std::optional<Failure> ScoreKeeper::SaveAtTheEnd(const HighScoreTable& table, const std::string& what) {
  const std::string path = folder_ + kHighScoreFile;
  Failure failure;
  if (!Write(table, &failure)) {
    // The file could not take the table; the log keeps it, so it is not lost.
    Log("failure: " + failure.Text() + "; the table was: " + TableFile(table, free_play_));
    if (failure.what.empty()) failure.what = "Could not save " + path;
    return failure;
  }
  schedule_.Saved(table, clock_.NowMs());
  Log("saved " + path + " (" + what + "top score " + std::to_string(table.high_score) + ")");
  return std::nullopt;
}

bool ScoreKeeper::SaveLeftOver(MemoryManager& game) {
  const std::optional<HighScoreTable> table = Read(game);
  if (!table || !Write(*table, nullptr)) return false;
  Log("saved " + folder_ + kHighScoreFile + " from the game left running");
  return true;
}

}  // namespace qova
