// When the high-score table goes to HIScore.dat while the game runs, so that
// a cabinet switched off at the wall keeps its scores.
#pragma once

#include <cstdint>
#include <optional>

#include "gamemem/high_scores.h"

namespace qova {

// A changed table is saved once it has stayed the same for kSettleMs, or once
// the change has waited kLongestWaitMs however busy the table stays, so a
// new score is on disk within about ten seconds. A table that is already on
// disk is never written again; after a failed save the next try waits
// kRetryMs.
class SaveSchedule {
 public:
  static constexpr std::int64_t kSettleMs = 2000;
  static constexpr std::int64_t kLongestWaitMs = 8000;
  static constexpr std::int64_t kRetryMs = 10000;

  // The table as one look at the game saw it at `now_ms`; true when it is
  // time to save it. The first look only learns what the game holds.
  bool Due(const HighScoreTable& table, std::int64_t now_ms);
  // `table` is on disk now.
  void Saved(const HighScoreTable& table);
  // The save at `now_ms` failed.
  void Failed(std::int64_t now_ms) { retry_at_ = now_ms + kRetryMs; }

 private:
  std::optional<HighScoreTable> saved_;
  std::optional<HighScoreTable> seen_;
  std::int64_t changed_at_ = 0;
  std::optional<std::int64_t> waiting_since_;
  std::int64_t retry_at_ = 0;
};

}  // namespace qova
