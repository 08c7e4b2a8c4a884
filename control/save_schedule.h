// When the high-score table goes to HIScore.dat while the game runs, so that
// a new score is on disk however the game ends, a cabinet switched off at
// the wall included.
#pragma once

#include <cstdint>
#include <optional>

#include "gamemem/high_scores.h"

namespace qova {

// A change of the table is saved at the first look that sees it: a save
// costs little and a table changes only a few times a game. While it keeps
// changing, saves follow no closer than kGapMs, and the last state is
// always saved. A table that is already on disk is never written again;
// after a failed save the next try waits kRetryMs.
class SaveSchedule {
 public:
  static constexpr std::int64_t kGapMs = 1000;
  static constexpr std::int64_t kRetryMs = 2000;

  // The table as one look at the game saw it at `now_ms`; true when it is
  // time to save it. The first look only learns what the game holds.
  bool Due(const HighScoreTable& table, std::int64_t now_ms);
  // What the file holds already, as the game was given it.
  void Baseline(const HighScoreTable& table) { saved_ = table; }
  // `table` went to disk at `now_ms`.
  void Saved(const HighScoreTable& table, std::int64_t now_ms);
  // Whether `table` is what the file holds already.
  bool OnDisk(const HighScoreTable& table) const { return saved_ && *saved_ == table; }
  // The save at `now_ms` failed.
  void Failed(std::int64_t now_ms) { retry_at_ = now_ms + kRetryMs; }

 private:
  std::optional<HighScoreTable> saved_;
  std::optional<std::int64_t> saved_at_;
  std::int64_t retry_at_ = 0;
};

}  // namespace qova
