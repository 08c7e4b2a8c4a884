// qova.prom from the real qova.exe under Wine: kept in a folder of any name
// while the stand-in game runs, news of the game in it within a few seconds,
// the end's file after Escape; a folder that cannot be written, named once
// while the run goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "standin/probe_client.h"
#include "tests/e2e/metrics_run.h"

namespace qova::e2e {
namespace {

namespace cell = standin::cell;

TEST_F(MetricsRun, QovaPromInAFolderOfAnyNameFromTheStartToTheEnd) {
  const std::string folder = cab.Path("Кабинет 日本 metrics");
  ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr));
  const std::string prom = folder + "\\qova.prom";
  Start(folder);
  std::string text;
  // Once the game runs and its first table has been read.
  ASSERT_TRUE(WaitFor([&] {
    text = ReadFileBytes(prom);
    return Holds(text, "qova_game_running 1") && SampleValue(text, "qova_high_score") >= 0;
  }, 10000)) << text;
  EXPECT_TRUE(Holds(text, "qova_running 1")) << text;
  EXPECT_EQ(text.rfind("# HELP qova_build_info ", 0), 0u) << "no byte-order mark: " << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << "LF line ends";
  EXPECT_EQ(text.back(), '\n');
  // The heartbeat is the wall clock, as the Prometheus server reads it.
  const long long beat = SampleValue(text, "qova_heartbeat_timestamp_seconds");
  EXPECT_LE(std::llabs(beat - UnixNow()), 30) << text;

  // A new top score is news: it is there long before the next heartbeat.
  ASSERT_TRUE(game.client->set_cell<std::int32_t>(cell::kHighScore, 77777));
  EXPECT_TRUE(WaitFor([&] { return Holds(text = ReadFileBytes(prom), "qova_high_score 77777"); }, 5000)) << text;

  End();
  text = ReadFileBytes(prom);
  EXPECT_TRUE(Holds(text, "qova_running 0")) << text;
  EXPECT_TRUE(Holds(text, "qova_game_running 0")) << text;
  EXPECT_FALSE(FileExists(prom + ".new")) << "no temporary file is left";
  EXPECT_TRUE(Logged("metrics: writing " + prom + " every 15 s"));
}

TEST_F(MetricsRun, AFolderThatCannotBeWrittenIsNamedOnceAndTheRunGoesOn) {
  const std::string folder = cab.Path("no such folder");
  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return Logged("metrics: Could not create " + folder + "\\qova.prom.new"); }, 10000))
      << cab.Read("qova.log");
  // The game plays on, and its high scores are saved as ever.
  ASSERT_TRUE(game.client->set_cell<std::int32_t>(cell::kHighScore, 55555));
  ASSERT_TRUE(WaitFor([&] { return cab.Read("HIScore.dat").rfind(" 55555 ", 0) == 0; }, 5000)) << cab.Read("HIScore.dat");
  End();
  // The end's file failed too, and was not named again.
  const std::string log = cab.Read("qova.log");
  std::size_t named = 0;
  for (std::size_t at = 0; (at = log.find("] metrics: ", at)) != std::string::npos; ++at) ++named;
  EXPECT_EQ(named, 1u) << log;
  EXPECT_TRUE(Logged("exit code 0 ")) << log;
  EXPECT_FALSE(FileExists(folder));
}

}  // namespace
}  // namespace qova::e2e
