#include "control/save_schedule.h"

namespace qova {

bool SaveSchedule::Due(const HighScoreTable& table, std::int64_t now_ms) {
  if (!saved_) {
    saved_ = table;
    return false;
  }
  if (table == *saved_ || now_ms < retry_at_) return false;
  return !saved_at_ || now_ms - *saved_at_ >= kGapMs;
}

void SaveSchedule::Saved(const HighScoreTable& table, std::int64_t now_ms) {
  saved_ = table;
  saved_at_ = now_ms;
  retry_at_ = 0;
}

}  // namespace qova
