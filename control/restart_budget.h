// How often a crashed game is started again: at most kMost times within any
// kWindowMs; a crash beyond that ends the run, as a game that keeps crashing
// would otherwise be started for ever. Pure: the times of the restarts.
#pragma once

#include <cstdint>
#include <deque>

namespace qova {

class RestartBudget {
 public:
  static constexpr int kMost = 3;
  static constexpr std::int64_t kWindowMs = 10 * 60 * 1000;

  // A crash at `now_ms`: true, and counted, when the game may be started
  // again; false when kMost restarts lie within the last kWindowMs.
  bool Allow(std::int64_t now_ms);
  // The restarts within the last kWindowMs, this one included.
  int Recent() const { return static_cast<int>(restarts_.size()); }

 private:
  std::deque<std::int64_t> restarts_;
};

}  // namespace qova
