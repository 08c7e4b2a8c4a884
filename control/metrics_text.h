// qova.prom: the cabinet's health for Prometheus, in its text exposition
// format as a textfile collector (windows_exporter's, node_exporter's)
// reads it. Pure: a snapshot of the cabinet gives the exact text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/audit_counts.h"

namespace qova {

inline constexpr const char* kMetricsFile = "qova.prom";

// A configured controller and whether it is there now; player 1 or 2.
struct ControllerPresence {
  int player = 1;
  bool connected = false;
  bool operator==(const ControllerPresence&) const = default;
};

// What the run shows of the cabinet; a change of any of it is news.
struct CabinetState {
  bool game_running = false;
  // The cabinet's lifetime counts, once the audits have been read.
  std::optional<AuditCounts> lifetime;
  // The game's top score, once a table of this run has been seen.
  std::optional<std::int64_t> high_score;
  // One for each configured controller, player 1's first.
  std::vector<ControllerPresence> controllers;
  bool operator==(const CabinetState&) const = default;
};

struct MetricsSnapshot {
  std::string version;
  // When the snapshot was taken, on the wall clock.
  std::int64_t heartbeat_seconds = 0;
  // qova runs the cabinet; false once it has ended in order.
  bool running = true;
  CabinetState cabinet;
};

// The whole file: for each metric its # HELP and # TYPE lines, then its
// samples; no timestamps, LF line ends, a line feed at the end, and no
// byte-order mark. A metric without a sample (no controller configured, no
// top score seen yet, no counts kept) is left out whole.
std::string PrometheusText(const MetricsSnapshot& snapshot);

}  // namespace qova
