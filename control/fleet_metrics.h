// qova.prom for the fleet's Prometheus: when the file goes to the folder
// MetricsFolder names, and what became of each write. The file is written
// by the file port's writer off the loop, to a temporary file in that folder
// and moved over the old one: at once as the run starts, within a second of
// a change of what it tells, and every kEveryMs for the heartbeat; last,
// as the run ends, with qova_running 0. A folder that cannot be written is
// named once in the log, and the run goes on.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "control/metrics_text.h"
#include "ports/ports.h"

namespace qova {

class FleetMetrics {
 public:
  // The heartbeat: a file at least this often.
  static constexpr std::int64_t kEveryMs = 15000;
  // How often the loop's looks ask what the cabinet shows.
  static constexpr std::int64_t kLookMs = 100;
  // While it keeps changing, files no closer than this: with kLookMs, a
  // change is handed over within a second.
  static constexpr std::int64_t kGapMs = 500;
  // After a failed write, the next try: a moment's sharing violation (the
  // collector reading the file as it is replaced) passes soon, and a
  // folder that is gone costs the loop nothing.
  static constexpr std::int64_t kRetryMs = 2000;

  FleetMetrics(FilePort& files, ClockPort& clock, LogPort& log) : files_(files), clock_(clock), log_(log) {}

  // The run's folder for qova.prom (MetricsFolder; empty: none, and nothing
  // is ever written), the program's version, and what tells the cabinet's
  // state now.
  void Configure(const std::string& folder, std::string version, std::function<CabinetState()> state);
  bool on() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // From the loop, on every pass; never waits.
  void Look();
  // The run ends: the last file, with qova_running 0, handed over at once.
  // Nothing is written after it.
  void RunEnds();
  // Whether a write handed over has not finished yet. Never waits.
  bool Writing();
  // The end gives up waiting for the writer after `waited_ms`.
  void GiveUpWaiting(std::int64_t waited_ms);

 private:
  struct Write {
    std::string text;
    bool saved = false;
    Failure failure;
    std::atomic<bool> done{false};
  };
  void Hand(const CabinetState& state, bool running);
  void Collect();
  void Log(const std::string& text);

  FilePort& files_;
  ClockPort& clock_;
  LogPort& log_;
  std::string path_;
  std::string version_;
  std::function<CabinetState()> state_;
  std::optional<CabinetState> handed_;
  std::int64_t handed_ms_ = 0;
  std::int64_t looked_ms_ = 0;
  bool looked_ = false;
  bool ended_ = false;
  std::deque<std::shared_ptr<Write>> writes_;
  // Whether the last write finished failed, and whether one ever worked.
  bool failing_ = false;
  bool written_ = false;
};

}  // namespace qova
