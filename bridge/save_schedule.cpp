#include "bridge/save_schedule.h"

namespace qova {

bool SaveSchedule::Due(const HighScoreTable& table, std::int64_t now_ms) {
  if (!saved_) {
    saved_ = seen_ = table;
    return false;
  }
  if (table != seen_) {
    seen_ = table;
    changed_at_ = now_ms;
  }
  if (table == *saved_) {
    waiting_since_.reset();
    return false;
  }
  if (!waiting_since_) waiting_since_ = now_ms;
  if (now_ms < retry_at_) return false;
  return now_ms - changed_at_ >= kSettleMs || now_ms - *waiting_since_ >= kLongestWaitMs;
}

void SaveSchedule::Saved(const HighScoreTable& table) {
  saved_ = seen_ = table;
  waiting_since_.reset();
  retry_at_ = 0;
}

}  // namespace qova
