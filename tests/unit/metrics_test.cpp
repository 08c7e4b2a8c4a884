// qova.prom for the fleet's Prometheus: the text for a given cabinet, line
// by line; when its owner hands it to the writer (at the start, within a
// second of a change, every 15 s, and last with qova_running 0); a folder
// that cannot be written, named once; and whole runs of the cabinet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/fleet_metrics.h"
#include "control/metrics_text.h"
#include "platform/fake/fake_platform.h"
#include "settings/run_log.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    lines.push_back(text.substr(from, at - from));
  if (from < text.size()) lines.push_back(text.substr(from) + "<no line feed at the end>");
  return lines;
}

AuditCounts SomeCounts() {
  AuditCounts n;
  n.coin1 = 41;
  n.coin2 = 2;
  n.credits_used = 39;
  n.start1 = 30;
  n.start2 = 4;
  n.seconds_on = 86400;
  n.seconds_active = 5400;
  n.new_top_scores = 3;
  n.game_crashes = 5;
  n.game_restarts = 4;
  return n;
}

TEST(MetricsText, AWholeCabinetLineByLine) {
  MetricsSnapshot s;
  s.version = "1.0.0";
  s.heartbeat_seconds = 1798761600;
  s.running = true;
  s.cabinet.game_running = true;
  s.cabinet.lifetime = SomeCounts();
  s.cabinet.high_score = 125300;
  s.cabinet.controllers = {{1, true}, {2, false}};
  const std::vector<std::string> expected = {
      "# HELP qova_build_info The qova build that runs the cabinet.",
      "# TYPE qova_build_info gauge",
      "qova_build_info{version=\"1.0.0\"} 1",
      "# HELP qova_heartbeat_timestamp_seconds When qova last wrote this file, in seconds since 1970-01-01 00:00 UTC.",
      "# TYPE qova_heartbeat_timestamp_seconds gauge",
      "qova_heartbeat_timestamp_seconds 1798761600",
      "# HELP qova_running 1 while qova runs the cabinet, 0 once it has ended in order.",
      "# TYPE qova_running gauge",
      "qova_running 1",
      "# HELP qova_game_running 1 while the game runs.",
      "# TYPE qova_game_running gauge",
      "qova_game_running 1",
      "# HELP qova_coins_total Coins inserted, by coin control, over the cabinet's life.",
      "# TYPE qova_coins_total counter",
      "qova_coins_total{coin=\"1\"} 41",
      "qova_coins_total{coin=\"2\"} 2",
      "# HELP qova_credits_used_total Credits the game took, over the cabinet's life.",
      "# TYPE qova_credits_used_total counter",
      "qova_credits_used_total 39",
      "# HELP qova_starts_total Presses of each start control, over the cabinet's life.",
      "# TYPE qova_starts_total counter",
      "qova_starts_total{start=\"1\"} 30",
      "qova_starts_total{start=\"2\"} 4",
      "# HELP qova_seconds_on_total Seconds qova ran the game, over the cabinet's life.",
      "# TYPE qova_seconds_on_total counter",
      "qova_seconds_on_total 86400",
      "# HELP qova_seconds_active_total Seconds in which a game control was held, over the cabinet's life.",
      "# TYPE qova_seconds_active_total counter",
      "qova_seconds_active_total 5400",
      "# HELP qova_new_top_scores_total Times the top score was beaten, over the cabinet's life.",
      "# TYPE qova_new_top_scores_total counter",
      "qova_new_top_scores_total 3",
      "# HELP qova_high_score The game's top score.",
      "# TYPE qova_high_score gauge",
      "qova_high_score 125300",
      "# HELP qova_game_crashes_total Times the game crashed, over the cabinet's life.",
      "# TYPE qova_game_crashes_total counter",
      "qova_game_crashes_total 5",
      "# HELP qova_game_restarts_total Times a crashed game was started again, over the cabinet's life.",
      "# TYPE qova_game_restarts_total counter",
      "qova_game_restarts_total 4",
      "# HELP qova_controller_connected 1 while the player's configured controller is attached.",
      "# TYPE qova_controller_connected gauge",
      "qova_controller_connected{player=\"1\"} 1",
      "qova_controller_connected{player=\"2\"} 0",
  };
  const std::string text = PrometheusText(s);
  EXPECT_EQ(Lines(text), expected);
  // LF alone, a line feed at the end, no byte-order mark.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), std::string::npos);
}

// The samples of a text, without its # lines.
std::vector<std::string> Samples(const std::string& text) {
  std::vector<std::string> samples;
  for (const std::string& line : Lines(text))
    if (line.rfind("#", 0) != 0) samples.push_back(line);
  return samples;
}

TEST(MetricsText, WhatIsNotKnownIsLeftOutWhole) {
  MetricsSnapshot s;
  s.version = "1.0.0";
  s.heartbeat_seconds = 1798761601;
  s.running = false;
  const struct {
    const char* name;
    std::function<void(MetricsSnapshot&)> set;
    std::vector<std::string> samples;
  } cases[] = {
      {"nothing known but qova itself, after an orderly end", [](MetricsSnapshot&) {},
       {"qova_build_info{version=\"1.0.0\"} 1", "qova_heartbeat_timestamp_seconds 1798761601", "qova_running 0",
        "qova_game_running 0"}},
      {"player 2's controller alone configured, and missing",
       [](MetricsSnapshot& m) { m.cabinet.controllers = {{2, false}}; },
       {"qova_build_info{version=\"1.0.0\"} 1", "qova_heartbeat_timestamp_seconds 1798761601", "qova_running 0",
        "qova_game_running 0", "qova_controller_connected{player=\"2\"} 0"}},
      {"counts all zero are still counts",
       [](MetricsSnapshot& m) { m.cabinet.lifetime = AuditCounts{}; m.cabinet.high_score = 0; },
       {"qova_build_info{version=\"1.0.0\"} 1", "qova_heartbeat_timestamp_seconds 1798761601", "qova_running 0",
        "qova_game_running 0", "qova_coins_total{coin=\"1\"} 0", "qova_coins_total{coin=\"2\"} 0",
        "qova_credits_used_total 0", "qova_starts_total{start=\"1\"} 0", "qova_starts_total{start=\"2\"} 0",
        "qova_seconds_on_total 0", "qova_seconds_active_total 0", "qova_new_top_scores_total 0", "qova_high_score 0",
        "qova_game_crashes_total 0", "qova_game_restarts_total 0"}},
      {"a version the format must escape",
       [](MetricsSnapshot& m) { m.version = "1.0 \"beta\\2\"\nx"; },
       {"qova_build_info{version=\"1.0 \\\"beta\\\\2\\\"\\nx\"} 1", "qova_heartbeat_timestamp_seconds 1798761601",
        "qova_running 0", "qova_game_running 0"}},
      {"the largest counts", [](MetricsSnapshot& m) { m.cabinet.lifetime = AuditCounts{}; m.cabinet.lifetime->coin2 = ~0ull; },
       {"qova_build_info{version=\"1.0.0\"} 1", "qova_heartbeat_timestamp_seconds 1798761601", "qova_running 0",
        "qova_game_running 0", "qova_coins_total{coin=\"1\"} 0", "qova_coins_total{coin=\"2\"} 18446744073709551615",
        "qova_credits_used_total 0", "qova_starts_total{start=\"1\"} 0", "qova_starts_total{start=\"2\"} 0",
        "qova_seconds_on_total 0", "qova_seconds_active_total 0", "qova_new_top_scores_total 0",
        "qova_game_crashes_total 0", "qova_game_restarts_total 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MetricsSnapshot m = s;
    c.set(m);
    const std::string text = PrometheusText(m);
    EXPECT_EQ(Samples(text), c.samples);
    // Every metric that shows has its two lines, and only those do.
    const std::vector<std::string> lines = Lines(text);
    for (const std::string& sample : c.samples) {
      const std::string name = sample.substr(0, sample.find_first_of("{ "));
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "# TYPE " + name + (name.ends_with("_total") ? " counter" : " gauge")), 1)
          << name;
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&](const std::string& l) { return l.rfind("# HELP " + name + " ", 0) == 0; }),
                1)
          << name;
    }
    EXPECT_EQ(lines.size(), c.samples.size() + 2 * static_cast<std::size_t>(std::count_if(
                                                       lines.begin(), lines.end(),
                                                       [](const std::string& l) { return l.rfind("# TYPE", 0) == 0; })));
  }
}

// ---- the owner

const std::string kProm = "C:\\metrics\\qova.prom";

struct Owner {
  fake::FakeSystem sys;
  CabinetState state;
  FleetMetrics metrics{sys, sys, sys};
  explicit Owner(const std::string& folder = "C:\\metrics") {
    metrics.Configure(folder, "2.0.0", [this] { return state; });
  }
  // The loop's looks, one a millisecond, for `ms`.
  void Run(int ms) {
    for (int i = 0; i < ms; ++i) {
      sys.now_ms += 1;
      sys.RunDueWrites();
      metrics.Look();
    }
  }
  int Writes() const { return static_cast<int>(std::count(sys.log.begin(), sys.log.end(), "WriteAtomic " + kProm)); }
  std::string File() {
    const std::string* f = sys.File(kProm);
    return f ? *f : "<none>";
  }
  bool Says(const std::string& sample) {
    const std::vector<std::string> lines = Lines(File());
    return std::find(lines.begin(), lines.end(), sample) != lines.end();
  }
  // Milliseconds until the file says `sample`; -1 when it does not within `ms`.
  int Until(const std::string& sample, int ms) {
    for (int i = 0; i <= ms; ++i, Run(1))
      if (Says(sample)) return i;
    return -1;
  }
  int Logged(const std::string& text) const {
    return static_cast<int>(std::count_if(sys.journal.begin(), sys.journal.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
};

TEST(FleetMetrics, TheFirstLookWritesAtOnceThenEveryFifteenSecondsWhileNothingChanges) {
  Owner o;
  o.metrics.Look();
  EXPECT_EQ(o.Writes(), 1);
  EXPECT_TRUE(o.Says("qova_running 1"));
  EXPECT_TRUE(o.Says("qova_build_info{version=\"2.0.0\"} 1"));
  EXPECT_TRUE(o.Says("qova_heartbeat_timestamp_seconds " + std::to_string(o.sys.UnixSeconds())));
  const std::string first_beat = std::to_string(o.sys.UnixSeconds());
  o.Run(FleetMetrics::kEveryMs - 1);
  EXPECT_EQ(o.Writes(), 1) << "nothing changed";
  o.Run(FleetMetrics::kLookMs);
  EXPECT_EQ(o.Writes(), 2);
  EXPECT_TRUE(o.Says("qova_heartbeat_timestamp_seconds " + std::to_string(std::stoll(first_beat) + 15)));
  o.Run(4 * FleetMetrics::kEveryMs);
  EXPECT_EQ(o.Writes(), 6);
  EXPECT_EQ(o.Logged("metrics: writing C:\\metrics\\qova.prom every 15 s"), 1);
}

TEST(FleetMetrics, EachChangeIsOnDiskWithinASecond) {
  const struct {
    const char* name;
    int quiet_ms;  // since the last write, before the change
    std::function<void(CabinetState&)> change;
    std::string sample;
  } cases[] = {
      {"the game starts, long after a write", 5000, [](CabinetState& s) { s.game_running = true; }, "qova_game_running 1"},
      {"a coin right after a write", 1,
       [](CabinetState& s) { s.lifetime = AuditCounts{}; s.lifetime->coin1 = 1; }, "qova_coins_total{coin=\"1\"} 1"},
      {"a controller lost just before the heartbeat", FleetMetrics::kEveryMs - 2,
       [](CabinetState& s) { s.controllers = {{1, false}}; }, "qova_controller_connected{player=\"1\"} 0"},
      {"a new top score", 700, [](CabinetState& s) { s.high_score = 9000; }, "qova_high_score 9000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Owner o;
    o.state.controllers = {{1, true}};
    o.metrics.Look();
    o.Run(c.quiet_ms);
    c.change(o.state);
    const int took = o.Until(c.sample, 1000);
    EXPECT_GE(took, 0) << "not written within a second";
    EXPECT_LT(took, 1000);
  }
}

TEST(FleetMetrics, ChangesThatKeepComingAreWrittenNoCloserThanTheGap) {
  Owner o;
  o.state.lifetime = AuditCounts{};
  o.metrics.Look();
  // A coin every 10 ms for 3 s: about one file each gap, and the last count
  // is on disk within a second of the last coin.
  for (int i = 1; i <= 300; ++i) {
    o.state.lifetime->coin1 = static_cast<std::uint64_t>(i);
    o.Run(10);
  }
  EXPECT_LE(o.Writes(), 1 + 3000 / FleetMetrics::kGapMs + 1);
  EXPECT_GE(o.Writes(), 1 + 3000 / (FleetMetrics::kGapMs + FleetMetrics::kLookMs));
  EXPECT_GE(o.Until("qova_coins_total{coin=\"1\"} 300", 1000), 0);
}

TEST(FleetMetrics, OneWriteAtATimeAndTheNewestStateGoesNext) {
  Owner o;
  o.sys.write_ms = 3000;  // a slow folder (a network share)
  o.metrics.Look();
  EXPECT_EQ(o.File(), "<none>");
  o.state.high_score = 1;
  o.Run(1000);
  o.state.high_score = 2;
  o.Run(1000);
  EXPECT_EQ(o.sys.pending_writes.size(), 1u) << "nothing more is handed over while a write is under way";
  EXPECT_GE(o.Until("qova_high_score 2", 4000), 0);
  EXPECT_FALSE(o.Says("qova_high_score 1")) << "the newest state went, not each one";
}

TEST(FleetMetrics, AFolderThatCannotBeWrittenIsNamedOnceAndTriedAgain) {
  Owner o;
  o.sys.writes_fail = true;
  o.metrics.Look();
  o.state.game_running = true;
  o.Run(60000);
  // One line for a minute of failures, naming the file and the reason.
  EXPECT_EQ(o.Logged("metrics: Could not write C:\\metrics\\qova.prom: Access is denied.: the run goes on"), 1)
      << ::testing::PrintToString(o.sys.journal);
  // Tried again every 2 s, not on every change.
  EXPECT_EQ(o.Writes(), 1 + 60000 / FleetMetrics::kRetryMs);
  o.sys.writes_fail = false;
  EXPECT_GE(o.Until("qova_game_running 1", FleetMetrics::kRetryMs + FleetMetrics::kLookMs), 0);
  EXPECT_EQ(o.Logged("metrics: writing C:\\metrics\\qova.prom"), 1);
  // Failing once more is news once more, and so is the end of it.
  o.sys.writes_fail = true;
  o.state.game_running = false;
  o.Run(2 * FleetMetrics::kEveryMs);
  EXPECT_EQ(o.Logged("metrics: Could not write"), 2);
  o.sys.writes_fail = false;
  o.Run(FleetMetrics::kRetryMs + FleetMetrics::kLookMs);
  EXPECT_EQ(o.Logged("metrics: C:\\metrics\\qova.prom is written again"), 1);
  EXPECT_EQ(o.Logged("metrics: "), 4);
}

TEST(FleetMetrics, TheRunsEndIsWrittenAtOnceAndIsTheLast) {
  Owner o;
  o.state.game_running = true;
  o.metrics.Look();
  o.Run(10);
  o.state.game_running = false;
  o.sys.write_ms = 20;
  o.metrics.RunEnds();
  EXPECT_TRUE(o.metrics.Writing());
  o.Run(20);
  EXPECT_FALSE(o.metrics.Writing());
  EXPECT_TRUE(o.Says("qova_running 0"));
  EXPECT_TRUE(o.Says("qova_game_running 0"));
  const int writes = o.Writes();
  o.state.high_score = 5;
  o.Run(3 * FleetMetrics::kEveryMs);
  EXPECT_EQ(o.Writes(), writes) << "nothing after the end's file";
  o.metrics.RunEnds();
  EXPECT_EQ(o.Writes(), writes);
}

TEST(FleetMetrics, WhereTheFileGoes) {
  const struct {
    const char* folder;
    std::string path;
  } cases[] = {
      {"", ""},
      {"C:\\metrics", "C:\\metrics\\qova.prom"},
      {"C:\\metrics\\", "C:\\metrics\\qova.prom"},
      {"C:/metrics/", "C:/metrics\\qova.prom"},
      {"e:\\", "e:\\qova.prom"},
      {"D:\\Кабинет 日本", "D:\\Кабинет 日本\\qova.prom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    Owner o(c.folder);
    EXPECT_EQ(o.metrics.path(), c.path);
    EXPECT_EQ(o.metrics.on(), !c.path.empty());
    o.metrics.Look();
    o.metrics.RunEnds();
    EXPECT_EQ(o.sys.log.size(), c.path.empty() ? 0u : 4u) << ::testing::PrintToString(o.sys.log);
  }
}

// ---- whole runs of the cabinet

using cabinet::FakeCabinet;
using cabinet::kFolder;
const std::string kCabinetProm = "D:\\fleet\\qova.prom";

class MetricsCabinet : public FakeCabinet {
 public:
  explicit MetricsCabinet(const std::string& folder = "D:\\fleet") {
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::MetricsFolder) = folder;
    cfg.at(SettingsField::JoyId) = " 1 ";
    Config(cfg.Bytes());
    sys.controllers.resize(1);
  }
  std::string Prom() {
    const std::string* f = sys.File(kCabinetProm);
    return f ? *f : "<none>";
  }
  bool Says(const std::string& sample) {
    const std::vector<std::string> lines = Lines(Prom());
    return std::find(lines.begin(), lines.end(), sample) != lines.end();
  }
};

TEST(FleetMetricsRun, ARunTellsTheFleetFromItsStartToItsOrderlyEnd) {
  MetricsCabinet cab;
  cab.sys.PutFile(kFolder + kHighScoreFile, " 4200 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 0 \r\n");
  ASSERT_FALSE(cab.Load());
  ASSERT_TRUE(cab.RunUntil([&] { return cab.Says("qova_running 1"); }, 1000));
  EXPECT_TRUE(cab.Says("qova_build_info{version=\"9.9.9\"} 1"));
  ASSERT_TRUE(cab.RunUntil([&] { return cab.Says("qova_game_running 1"); }, 2000));
  ASSERT_TRUE(cab.RunUntil([&] { return cab.Says("qova_high_score 4200"); }, 2000));
  EXPECT_TRUE(cab.Says("qova_controller_connected{player=\"1\"} 1"));

  // The audits' lifetime counts, read at start: none yet.
  ASSERT_TRUE(cab.RunUntil([&] { return cab.Says("qova_coins_total{coin=\"1\"} 0"); }, 2000)) << cab.Prom();
  // A coin, held for 50 ms: one coin, on disk within a second of its press.
  cab.sys.held.insert(67);
  const std::int64_t coin = cab.sys.now_ms;
  ASSERT_TRUE(cab.RunUntil([&] { return cab.sys.now_ms - coin >= 50; }));
  cab.sys.held.erase(67);
  ASSERT_TRUE(cab.RunUntil([&] { return cab.Says("qova_coins_total{coin=\"1\"} 1"); }, 2000)) << cab.Prom();
  EXPECT_LT(cab.sys.now_ms - coin, 1000);
  EXPECT_TRUE(cab.Says("qova_coins_total{coin=\"2\"} 0"));

  // The controller pulled out: the fleet knows within a second.
  cab.sys.UnplugController(1);
  const std::int64_t pulled = cab.sys.now_ms;
  ASSERT_TRUE(cab.RunUntil([&] { return cab.Says("qova_controller_connected{player=\"1\"} 0"); }, 5000));
  EXPECT_LT(cab.sys.now_ms - pulled, 1000);

  // The exit key: the end's file says qova no longer runs, nor its game;
  // a slow folder's write is waited for, behind the table's.
  cab.sys.write_ms = 300;
  cab.sys.held.insert(0x1B);
  EXPECT_EQ(cab.sys.Run(cab.app), 0);
  EXPECT_TRUE(cab.Says("qova_running 0"));
  EXPECT_TRUE(cab.Says("qova_game_running 0"));
  EXPECT_TRUE(cab.Says("qova_coins_total{coin=\"1\"} 1")) << "the end's file keeps the counts";
  EXPECT_TRUE(cab.sys.Logged("metrics: writing D:\\fleet\\qova.prom"));
}

TEST(FleetMetricsRun, AFolderThatCannotBeWrittenIsNamedOnceAndTheRunGoesOn) {
  MetricsCabinet cab;
  cab.sys.folders_refusing_writes["d:\\fleet"] = "The network path was not found.";
  cab.sys.PutFile(kFolder + kHighScoreFile, " 4200 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 0 \r\n");
  ASSERT_TRUE(cab.StartAndAttach());
  const std::int64_t attached = cab.sys.now_ms;
  ASSERT_TRUE(cab.RunUntil([&] { return cab.sys.now_ms - attached >= 40000; }, 50000));
  EXPECT_EQ(cab.app.phase(), Phase::kAttached);
  // The top score changes and is saved as ever.
  cab.mem().Set<std::int32_t>(cells::HighScore.address, 5000);
  ASSERT_TRUE(cab.RunUntil([&] { return cab.Scores().rfind(" 5000 ", 0) == 0; }, 2000)) << cab.Scores();
  cab.sys.held.insert(0x1B);
  EXPECT_EQ(cab.sys.Run(cab.app), 0);
  EXPECT_EQ(std::count_if(cab.sys.journal.begin(), cab.sys.journal.end(),
                          [](const std::string& l) { return l.rfind("metrics: ", 0) == 0; }),
            1)
      << ::testing::PrintToString(cab.sys.journal);
  EXPECT_TRUE(cab.sys.Logged("metrics: Could not write D:\\fleet\\qova.prom: The network path was not found.: "
                             "the run goes on without it"));
  EXPECT_EQ(cab.Prom(), "<none>");
}

TEST(FleetMetricsRun, NoFolderNoFile) {
  FakeCabinet cab;
  cab.Config(fixtures::ConfigLines{}.Bytes());
  ASSERT_TRUE(cab.StartAndAttach());
  cab.sys.held.insert(0x1B);
  EXPECT_EQ(cab.sys.Run(cab.app), 0);
  EXPECT_EQ(std::count_if(cab.sys.log.begin(), cab.sys.log.end(),
                          [](const std::string& l) { return l.find("qova.prom") != std::string::npos; }),
            0);
  EXPECT_FALSE(cab.sys.Logged("metrics:"));
}

}  // namespace
}  // namespace qova
