#include "control/display_watch.h"

namespace qova {

void DisplayWatch::Changed(std::int64_t now_ms) {
  if (!first_) first_ = now_ms;
  last_ = now_ms;
  // A move still to come would measure the game against the screen before.
  move_at_.reset();
}

DisplayWatch::Step DisplayWatch::Due(std::int64_t now_ms) {
  if (first_ && (now_ms - *last_ >= kSettleMs || now_ms - *first_ >= kLatestMs)) {
    first_.reset();
    last_.reset();
    return Step::kPlace;
  }
  if (move_at_ && now_ms >= *move_at_) {
    move_at_.reset();
    return Step::kMoveGame;
  }
  return Step::kNone;
}

}  // namespace qova
