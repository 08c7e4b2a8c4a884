#include "control/metrics_text.h"

#include <string_view>
#include <utility>

namespace qova {

namespace {

// A label's value as the format quotes it: backslash, double quote and line
// feed escaped.
std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

struct Sample {
  std::string labels;  // "{coin=\"1\"}", or empty
  std::string value;
};

class Text {
 public:
  void Metric(std::string_view name, std::string_view type, std::string_view help, const std::vector<Sample>& samples) {
    if (samples.empty()) return;
    text_ += "# HELP " + std::string(name) + " " + std::string(help) + "\n";
    text_ += "# TYPE " + std::string(name) + " " + std::string(type) + "\n";
    for (const Sample& s : samples) text_ += std::string(name) + s.labels + " " + s.value + "\n";
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

std::string Number(std::uint64_t n) { return std::to_string(n); }
std::string Number(std::int64_t n) { return std::to_string(n); }
std::string Flag(bool on) { return on ? "1" : "0"; }
std::vector<Sample> One(std::string value) { return {{"", std::move(value)}}; }
std::vector<Sample> ByLabel(std::string_view label, std::uint64_t first, std::uint64_t second) {
  const std::string l(label);
  return {{"{" + l + "=\"1\"}", Number(first)}, {"{" + l + "=\"2\"}", Number(second)}};
}

// A lifetime count, when the counts are kept.
std::vector<Sample> Count(const std::optional<AuditCounts>& counts, std::uint64_t AuditCounts::*count) {
  if (!counts) return {};
  return One(Number((*counts).*count));
}
std::vector<Sample> CountBy(const std::optional<AuditCounts>& counts, std::string_view label,
                            std::uint64_t AuditCounts::*first, std::uint64_t AuditCounts::*second) {
  if (!counts) return {};
  return ByLabel(label, (*counts).*first, (*counts).*second);
}

}  // namespace

std::string PrometheusText(const MetricsSnapshot& s) {
  const std::optional<AuditCounts>& n = s.cabinet.lifetime;
  using A = AuditCounts;
  Text t;
  t.Metric("qova_build_info", "gauge", "The qova build that runs the cabinet.",
           {{"{version=" + Quoted(s.version) + "}", "1"}});
  t.Metric("qova_heartbeat_timestamp_seconds", "gauge",
           "When qova last wrote this file, in seconds since 1970-01-01 00:00 UTC.", One(Number(s.heartbeat_seconds)));
  t.Metric("qova_running", "gauge", "1 while qova runs the cabinet, 0 once it has ended in order.", One(Flag(s.running)));
  t.Metric("qova_game_running", "gauge", "1 while the game runs.", One(Flag(s.cabinet.game_running)));
  t.Metric("qova_coins_total", "counter", "Coins inserted, by coin control, over the cabinet's life.",
           CountBy(n, "coin", &A::coin1, &A::coin2));
  t.Metric("qova_credits_used_total", "counter", "Credits the game took, over the cabinet's life.",
           Count(n, &A::credits_used));
  t.Metric("qova_starts_total", "counter", "Presses of each start control, over the cabinet's life.",
           CountBy(n, "start", &A::start1, &A::start2));
  t.Metric("qova_seconds_on_total", "counter", "Seconds qova ran the game, over the cabinet's life.",
           Count(n, &A::seconds_on));
  t.Metric("qova_seconds_active_total", "counter",
           "Seconds in which a game control was held, over the cabinet's life.", Count(n, &A::seconds_active));
  t.Metric("qova_new_top_scores_total", "counter", "Times the top score was beaten, over the cabinet's life.",
           Count(n, &A::new_top_scores));
  std::vector<Sample> high;
  if (s.cabinet.high_score) high = One(Number(*s.cabinet.high_score));
  t.Metric("qova_high_score", "gauge", "The game's top score.", high);
  t.Metric("qova_game_crashes_total", "counter", "Times the game crashed, over the cabinet's life.",
           Count(n, &A::game_crashes));
  t.Metric("qova_game_restarts_total", "counter", "Times a crashed game was started again, over the cabinet's life.",
           Count(n, &A::game_restarts));
  std::vector<Sample> pads;
  for (const ControllerPresence& c : s.cabinet.controllers)
    pads.push_back({"{player=\"" + std::to_string(c.player) + "\"}", Flag(c.connected)});
  t.Metric("qova_controller_connected", "gauge", "1 while the player's configured controller is attached.", pads);
  return t.Take();
}

}  // namespace qova
