// The operator's counts of one period (a day, the block since the last
// clear, or the whole life of the cabinet), in the order of Audits.csv's
// columns. The audits keep them; the fleet's metrics file reads the
// lifetime sum.
#pragma once

#include <cstdint>

namespace qova {

struct AuditCounts {
  std::uint64_t coin1 = 0;
  std::uint64_t coin2 = 0;
  std::uint64_t credits_used = 0;
  std::uint64_t start1 = 0;
  std::uint64_t start2 = 0;
  std::uint64_t seconds_on = 0;
  std::uint64_t seconds_active = 0;
  std::uint64_t new_top_scores = 0;
  std::uint64_t game_crashes = 0;
  std::uint64_t game_restarts = 0;

  AuditCounts& operator+=(const AuditCounts& o) {
    coin1 += o.coin1;
    coin2 += o.coin2;
    credits_used += o.credits_used;
    start1 += o.start1;
    start2 += o.start2;
    seconds_on += o.seconds_on;
    seconds_active += o.seconds_active;
    new_top_scores += o.new_top_scores;
    game_crashes += o.game_crashes;
    game_restarts += o.game_restarts;
    return *this;
  }
  bool operator==(const AuditCounts&) const = default;
};

}  // namespace qova
