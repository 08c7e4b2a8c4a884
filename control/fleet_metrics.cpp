/*
 * Hands the cabinet's state as text to the file port's writer and logs how the writes came out.
 * The loop calls Look on every pass; it limits its own rate, collects finished writes and decides
 * whether a new file is due. Loop and writer share a Write record until its done flag is set.
 * Configure has to come first, since an empty path_ keeps Look and RunEnds idle.
 */
#include "control/fleet_metrics.h"

#include <utility>

#include "settings/run_log.h"

namespace qova {

void FleetMetrics::Configure(const std::string& folder, std::string version, std::function<CabinetState()> state) {
  std::string dir = folder;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  path_ = folder.empty() ? std::string() : dir + "\\" + kMetricsFile;
  version_ = std::move(version);
  state_ = std::move(state);
}

void FleetMetrics::Look() {
  if (!on() || ended_) return;
  const std::int64_t now = clock_.NowMs();
  if (looked_ && now - looked_ms_ < kLookMs) return;
  looked_ = true;
  looked_ms_ = now;
  Collect();
  // One write at a time: the newest state goes once the one under way is done.
  if (!writes_.empty()) return;
  const CabinetState state = state_();
  const std::int64_t since = now - handed_ms_;
  const bool changed = handed_ && state != *handed_ && since >= kGapMs;
  // A change 200 ms after the last hand-over waits until 500 ms have passed. While writes fail, a
  // change hastens nothing: the next try comes at 2000 ms.
  const bool due = !handed_ || since >= (failing_ ? kRetryMs : kEveryMs) || (changed && !failing_);
  if (!due) return;
  Hand(state, true);
}

void FleetMetrics::RunEnds() {
  if (!on() || ended_) return;
  ended_ = true;
  // Behind any write under way: the writer keeps the order.
  Hand(state_(), false);
}

bool FleetMetrics::Writing() {
  Collect();
  return !writes_.empty();
}

void FleetMetrics::GiveUpWaiting(std::int64_t waited_ms) {
  // Writing collects first, so a write that has just finished is not reported as late.
  if (!Writing()) return;
  Log("the last write of " + path_ + " did not finish within " + std::to_string(waited_ms / 1000) + " s");
}

void FleetMetrics::Hand(const CabinetState& state, bool running) {
  handed_ = state;
  handed_ms_ = clock_.NowMs();
  auto write = std::make_shared<Write>();
  write->text = PrometheusText({version_, clock_.UnixSeconds(), running, state});
  writes_.push_back(write);
  // The writer gets all it needs: it may still run when the loop has ended.
  files_.WriteLater([write, path = path_](FilePort& files) {
    write->saved = files.WriteAtomic(path, write->text, &write->failure);
    // Stored last, with release: once Collect sees it, saved and failure are complete and the loop
    // may read them.
    write->done.store(true, std::memory_order_release);
  });
  Collect();
}

void FleetMetrics::Collect() {
  while (!writes_.empty() && writes_.front()->done.load(std::memory_order_acquire)) {
    const std::shared_ptr<Write> write = writes_.front();
    writes_.pop_front();
    if (!write->saved) {
      // Only the first failure in a row is logged; failing_ stays set until a write succeeds.
      if (!failing_)
        Log(write->failure.Text() + ": the run goes on without it, and tries again every " +
            std::to_string(kRetryMs / 1000) + " s");
      failing_ = true;
      continue;
    }
    if (!written_) Log("writing " + path_ + " every " + std::to_string(kEveryMs / 1000) + " s and on each change");
    else if (failing_) Log(path_ + " is written again");
    written_ = true;
    failing_ = false;
  }
}

void FleetMetrics::Log(const std::string& text) { log_.Write(runlog::Event(runlog::kMetrics, text)); }

}  // namespace qova
