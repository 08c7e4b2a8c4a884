#include "control/restart_budget.h"

namespace qova {

bool RestartBudget::Allow(std::int64_t now_ms) {
  while (!restarts_.empty() && now_ms - restarts_.front() >= kWindowMs) restarts_.pop_front();
  if (static_cast<int>(restarts_.size()) >= kMost) return false;
  restarts_.push_back(now_ms);
  return true;
}

}  // namespace qova
