// A crashed game started again: the budget alone, and the cabinet with
// RestartGame against the fake system: the table kept, the desktop kept
// hidden, the fourth crash in ten minutes and every other end as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/app.h"
#include "control/restart_budget.h"
#include "editor/last_run.h"
#include "gamemem/game_map.h"
#include "settings/run_log.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

using cabinet::FakeCabinet;
using cabinet::kFolder;
using cabinet::kGame;

// Each row feeds its crash times to a budget of its own, so an answer depends on the earlier
// crashes of that row alone. The window is half open: after crashes at 0, 5 and 9 minutes, one at
// 599999 ms is refused, while one at 600000 ms is allowed because the crash at 0 has just stopped
// counting.
TEST(RestartBudgetTest, ThreeRestartsInTenMinutesAndTheOldOnesAgeOut) {
  constexpr std::int64_t kMinute = 60 * 1000;
  struct Crash {
    std::int64_t at_ms;
    bool restarted;
  };
  const struct {
    const char* name;
    std::vector<Crash> crashes;
  } cases[] = {
      {"three in a row", {{0, true}, {1000, true}, {2000, true}}},
      {"the fourth within ten minutes ends the run", {{0, true}, {1000, true}, {2000, true}, {3000, false}}},
      {"the fourth just inside ten minutes of the first",
       {{0, true}, {5 * kMinute, true}, {9 * kMinute, true}, {10 * kMinute - 1, false}}},
      {"the first has aged out", {{0, true}, {5 * kMinute, true}, {9 * kMinute, true}, {10 * kMinute, true}}},
      {"one a quarter of an hour, for ever",
       {{0, true}, {15 * kMinute, true}, {30 * kMinute, true}, {45 * kMinute, true}, {60 * kMinute, true}}},
      {"a refused crash does not count", {{0, true}, {1, true}, {2, true}, {3, false}, {10 * kMinute, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartBudget budget;
    // Allow must be called in time order, as it remembers the restarts it grants. In the last row
    // the crash at 0 has aged out by 600000 ms and those at 1 and 2 remain; if the refused one at
    // 3 were kept as well, there would be three and the answer would be false.
    for (const Crash& crash : c.crashes) EXPECT_EQ(budget.Allow(crash.at_ms), crash.restarted) << crash.at_ms;
  }
}

constexpr std::uint32_t kAccessViolation = 0xC0000005;
const std::string kScores = kFolder + "\\HIScore.dat";

// The cabinet with RestartGame on or off, and a game that can crash.
class RestartCabinet : public FakeCabinet {
 public:
  // RestartGame is set on a copy of the loaded settings and handed back with UseSettings. This has
  // to follow Load, which reads the configuration file, and come before the wait for the game, so
  // that the launch already sees the option.
  bool Start(bool restart_game) {
    Config(fixtures::ConfigLines{}.Bytes());
    sys.PutFile(kScores, " 100 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 2 \r\n");
    if (Load()) return false;
    SettingsRecord s = app.settings();
    s.RestartGame = restart_game;
    app.UseSettings(s);
    return Attached();
  }
  // Waits for the game's memory as well as for the phase, because the tests read and write its
  // cells straight afterwards. After a crash, wait for a new process id first, as the tests below
  // do, and then for this.
  bool Attached() {
    return RunUntil([&] { return app.phase() == Phase::kAttached && app.game().GameMem(); });
  }
  // The game's process ends with `code`, its window and memory with it.
  void Crash(std::uint32_t code) {
    sys.processes[game].running = false;
    sys.processes[game].exit_code = code;
    sys.windows.erase(kGame);
    // With an empty memory in its place, nothing can be read from the game after the crash.
    // Whatever table survives must come from an earlier look at the memory or from the file.
    mem() = fake::FakeMemory{};
  }
  // Time here is the fake clock's, so 1000 ms of play costs no real second.
  bool RunFor(int ms) {
    const std::int64_t until = sys.now_ms + ms;
    return RunUntil([&] { return sys.now_ms >= until; });
  }
};

TEST(RestartTest, ACrashedGameStartsAgainWithItsTableAndTheDesktopHidden) {
  RestartCabinet cab;
  ASSERT_TRUE(cab.Start(true));
  EXPECT_TRUE(cab.sys.no_crash_boxes) << "started so that no crash box waits for a person";
  ASSERT_TRUE(cab.RunFor(100));
  cab.mem().Set<std::int32_t>(cells::HighScore.address, 31337);
  ASSERT_TRUE(cab.RunFor(100));  // saved while playing
  cab.mem().Set<std::int32_t>(cells::HighScore.address, 40000);  // inside the gap between saves
  ASSERT_TRUE(cab.RunFor(100));
  const ProcessId first = cab.game;
  cab.Crash(kAccessViolation);

  ASSERT_TRUE(cab.RunUntil([&] { return cab.game != first; })) << "started again";
  EXPECT_FALSE(cab.TaskbarVisible());
  ASSERT_TRUE(cab.Attached());
  EXPECT_EQ(cab.sys.starts.size(), 2u);
  EXPECT_EQ(cab.sys.starts[1].command_line, cab.sys.starts[0].command_line) << "the same launch";
  EXPECT_EQ(cab.mem().Get<std::int32_t>(cells::HighScore.address), 40000) << "the table the first game last showed";
  EXPECT_EQ(cab.Scores().rfind(" 40000 \r\n", 0), 0u) << cab.Scores();
  EXPECT_TRUE(cab.sys.Logged("restart: the game crashed (0xC0000005, access violation); it starts again with the "
                             "table it last showed (1 of at most 3 restarts in 10 minutes)"));
  EXPECT_FALSE(cab.sys.Logged("end: "));
  EXPECT_FALSE(cab.TaskbarVisible());

  // Still the cabinet: the exit control ends it in order.
  cab.app.KeyDown(27);
  EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly));
  EXPECT_TRUE(cab.TaskbarVisible());
}

TEST(RestartTest, TheFourthCrashInTenMinutesEndsTheRunAsBefore) {
  RestartCabinet cab;
  ASSERT_TRUE(cab.Start(true));
  for (int crash = 1; crash <= 3; ++crash) {
    SCOPED_TRACE(crash);
    const ProcessId before = cab.game;
    ASSERT_TRUE(cab.RunFor(1000));
    cab.Crash(0xC0000094);
    ASSERT_TRUE(cab.RunUntil([&] { return cab.game != before; }));
    ASSERT_TRUE(cab.Attached());
  }
  ASSERT_TRUE(cab.RunFor(1000));
  cab.Crash(0xC0000094);
  EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kGameFailed));
  EXPECT_EQ(cab.sys.starts.size(), 4u);
  EXPECT_TRUE(cab.sys.Logged("restart: the game crashed (0xC0000094, integer division by zero) after 3 restarts in "
                             "10 minutes: it is not started again, the run ends"));
  EXPECT_TRUE(cab.sys.Logged("end: the game ended with code 0xC0000094"));
  // The editor's line, from the log this run wrote.
  std::string log;
  for (const std::string& event : cab.sys.journal) log += runlog::FormatLine({2026, 12, 17, 12, 3, 4, 5}, 40, event);
  EXPECT_EQ(editor::LastRunLine(log),
            "Last run: 17 Dec 12:03, ended because the game ended with code 0xC0000094, integer division by zero, "
            "the game crashed and was started again 3 times");
}

TEST(RestartTest, EveryOtherEndOfTheGameEndsTheRunAsBefore) {
  const struct {
    const char* name;
    bool restart_game;
    std::uint32_t game_code;
    int exit_code;
  } cases[] = {
      {"a crash with the option off", false, kAccessViolation, Code(ExitCode::kGameFailed)},
      {"the player quits the game", true, 0, Code(ExitCode::kOrderly)},
      {"a failure code of the game's own", true, 3, Code(ExitCode::kGameFailed)},
      {"ended from outside", true, 1, Code(ExitCode::kGameFailed)},
  };
  // Crash serves for every row, although two of them are no crash: the process, window and memory
  // go in the same way, and the exit code and the option alone decide the outcome.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartCabinet cab;
    ASSERT_TRUE(cab.Start(c.restart_game));
    EXPECT_EQ(cab.sys.no_crash_boxes, c.restart_game);
    ASSERT_TRUE(cab.RunFor(100));
    cab.Crash(c.game_code);
    EXPECT_EQ(cab.sys.Run(cab.app), c.exit_code);
    EXPECT_EQ(cab.sys.starts.size(), 1u);
    EXPECT_FALSE(cab.sys.Logged("restart: "));
  }
}

// Whatever became of the crashed game's last write, the new game starts
// from the table it last showed; the table reaches HIScore.dat once the file
// takes it, a write that finishes late never puts an older one back, and the
// log says "saved" only once it is on disk.
TEST(RestartTest, NoTableIsLostToARestart) {
  const std::string kRecord = " 50000 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 2 \r\n";
  const struct {
    const char* name;
    std::int64_t held_ms;   // HIScore.dat held by another program from just before the record
    int write_ms;           // how long each write takes
    std::int64_t stuck_ms;  // the writer stuck from just before the record
  } cases[] = {
      {"nothing in the way", 0, 0, 0},
      {"HIScore.dat held by another program for 8 s", 8000, 0, 0},
      {"a write that takes 6 s", 0, 6000, 0},
      {"a writer stuck for 20 s", 0, 0, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartCabinet cab;
    ASSERT_TRUE(cab.Start(true));
    ASSERT_TRUE(cab.RunFor(100));
    cab.mem().Set<std::int32_t>(cells::HighScore.address, 40000);
    ASSERT_TRUE(cab.RunUntil([&] { return cab.Scores().rfind(" 40000 \r\n", 0) == 0; }));
    ASSERT_TRUE(cab.RunFor(2000));

    if (c.held_ms) cab.sys.Hold(kScores, c.held_ms);
    cab.sys.write_ms = c.write_ms;
    cab.sys.writes_stuck = c.stuck_ms > 0;
    const std::int64_t from = cab.sys.now_ms;
    cab.mem().Set<std::int32_t>(cells::HighScore.address, 50000);
    ASSERT_TRUE(cab.RunFor(100));
    const ProcessId first = cab.game;
    cab.Crash(kAccessViolation);
    ASSERT_TRUE(cab.RunUntil([&] { return cab.game != first; }));
    ASSERT_TRUE(cab.Attached());
    EXPECT_LT(cab.sys.now_ms - from, 1000) << "the restart waits for no write";
    EXPECT_EQ(cab.mem().Get<std::int32_t>(cells::HighScore.address), 50000) << "the table the crashed game showed";
    EXPECT_FALSE(cab.sys.Logged("its scores saved")) << "told before any write is done";

    // Until the file has it, nothing says it is saved.
    while (cab.sys.now_ms - from < std::max(c.stuck_ms, c.held_ms) + 60000 && cab.Scores() != kRecord) {
      if (c.stuck_ms && cab.sys.now_ms - from >= c.stuck_ms) cab.sys.writes_stuck = false;
      EXPECT_FALSE(std::any_of(cab.sys.journal.begin(), cab.sys.journal.end(), [](const std::string& line) {
        return line.rfind("saved ", 0) == 0 && line.find("top score 50000") != std::string::npos;
      })) << "saved before it was on disk";
      ASSERT_TRUE(cab.RunFor(1));
    }
    EXPECT_EQ(cab.Scores(), kRecord) << "on disk once the file takes it";
    EXPECT_TRUE(cab.sys.Logged("saved " + kScores)) << "once it is";
    ASSERT_TRUE(cab.RunFor(10000));
    EXPECT_EQ(cab.Scores(), kRecord) << "no older table put back by a write that finished late";
    EXPECT_EQ(cab.mem().Get<std::int32_t>(cells::HighScore.address), 50000);

    cab.sys.write_ms = 0;  // the end's save has 5 s
    cab.app.KeyDown(27);
    EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly));
    EXPECT_EQ(cab.Scores(), kRecord) << "and at the end";
    EXPECT_EQ(cab.Unnamed(), std::vector<std::string>{});
  }
}

// A game that starts with its own table, because HIScore.dat was there but
// could not be read at its attachment (another program held it, or its
// rights deny it), never has that table saved over the file; only a better
// one (a higher top score than the file holds) replaces it.
TEST(RestartTest, AGamesOwnTableNeverReplacesAFileThatCouldNotBeRead) {
  const std::string kFile = " 40000 \r\nF\r\nI\r\nL\r\nE\r\nS\r\n 0 \r\n";
  const struct {
    const char* name;
    bool held;  // held for 3 s from the game's start, else unreadable for good
    std::function<void(fake::FakeMemory&)> play;
    bool file_kept;
    int exit_code;
  } cases[] = {
      {"held, nothing played", true, [](fake::FakeMemory&) {}, true, Code(ExitCode::kOrderly)},
      {"held, a coin inserted", true,
       [](fake::FakeMemory& m) { m.Set<std::int16_t>(cells::Credits.address, 1); }, true, Code(ExitCode::kOrderly)},
      {"held, a top score below the file's", true,
       [](fake::FakeMemory& m) { m.Set<std::int32_t>(cells::HighScore.address, 500); }, true,
       Code(ExitCode::kOrderly)},
      {"held, a better top score", true,
       [](fake::FakeMemory& m) { m.Set<std::int32_t>(cells::HighScore.address, 60000); }, false,
       Code(ExitCode::kOrderly)},
      {"unreadable, nothing played", false, [](fake::FakeMemory&) {}, true, Code(ExitCode::kOrderly)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartCabinet cab;
    cab.Config(fixtures::ConfigLines{}.Bytes());
    cab.sys.PutFile(kScores, kFile);
    cab.on_game_start = [&](fake::FakeMemory&) {
      if (c.held) {
        cab.sys.Hold(kScores, 3000);
      } else {
        cab.sys.unreadable_files.insert(fake::FakeSystem::Lower(kScores));
      }
    };
    ASSERT_FALSE(cab.Load());
    ASSERT_TRUE(cab.Attached());
    ASSERT_TRUE(cab.sys.Logged("could not read " + kScores));
    ASSERT_TRUE(cab.RunFor(100));
    c.play(cab.mem());
    ASSERT_TRUE(cab.RunFor(8000));
    if (c.file_kept) {
      EXPECT_EQ(cab.Scores(), kFile) << "kept while playing";
    }
    cab.app.KeyDown(27);
    EXPECT_EQ(cab.sys.Run(cab.app), c.exit_code);
    if (c.file_kept) {
      EXPECT_EQ(cab.Scores(), kFile) << "kept at the end";
      EXPECT_FALSE(cab.sys.Logged("saved " + kScores));
    } else {
      EXPECT_EQ(cab.Scores().rfind(" 60000 \r\n", 0), 0u) << cab.Scores();
      EXPECT_EQ(*cab.sys.File(kFolder + "\\HIScore.bak"), kFile) << "the table it replaced";
    }
    EXPECT_EQ(cab.Unnamed(), std::vector<std::string>{});
  }
}

// A game whose window stops answering (hung, or stopped under a crash box
// or a debugger) is ended after 10 s and, with RestartGame, started again
// with the table it showed, as a crashed one is; without, the run ends as
// for a crash, with its own cause. A window that answers again in time is
// left alone.
TEST(RestartTest, AGameThatStopsAnsweringIsTreatedAsCrashed) {
  const struct {
    const char* name;
    bool restart_game;
    std::int64_t hung_ms;  // how long it does not answer; 0: for good
    bool started_again;
    std::optional<int> exit_code;
  } cases[] = {
      {"with RestartGame", true, 0, true, std::nullopt},
      {"without it", false, 0, false, Code(ExitCode::kGameFailed)},
      {"answering again after 9 s", true, 9000, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartCabinet cab;
    ASSERT_TRUE(cab.Start(c.restart_game));
    ASSERT_TRUE(cab.RunFor(100));
    const ProcessId first = cab.game;
    cab.sys.processes[first].hung = true;
    // Its last change, made as it stopped: no tick may have saved it yet.
    cab.sys.write_ms = 20000;
    cab.mem().Set<std::int32_t>(cells::HighScore.address, 60000);
    ASSERT_TRUE(cab.RunFor(50));
    cab.sys.write_ms = 0;
    const std::int64_t hung_at = cab.sys.now_ms;
    if (c.hung_ms) {
      ASSERT_TRUE(cab.RunFor(static_cast<int>(c.hung_ms)));
      cab.sys.processes[first].hung = false;
    }
    const bool gone = cab.RunUntil([&] { return cab.game != first || !cab.sys.processes[first].running; }, 15000);
    if (!c.started_again && !c.exit_code) {
      EXPECT_FALSE(gone) << "left alone";
      EXPECT_TRUE(cab.sys.processes[first].running);
      EXPECT_FALSE(cab.sys.Logged("did not answer"));
      continue;
    }
    if (c.exit_code) {
      EXPECT_EQ(cab.sys.RunEnd(cab.app), *c.exit_code);
      EXPECT_FALSE(cab.sys.processes[first].running) << "ended";
      EXPECT_TRUE(cab.sys.Logged("end: the game's window did not answer for 10 s"));
      EXPECT_FALSE(cab.sys.Logged("restart: "));
      EXPECT_EQ(cab.Scores().rfind(" 60000 \r\n", 0), 0u) << "its scores kept";
      EXPECT_EQ(cab.sys.starts.size(), 1u);
      continue;
    }
    ASSERT_TRUE(cab.Attached());
    EXPECT_NE(cab.game, first);
    EXPECT_FALSE(cab.sys.processes[first].running) << "the stopped game ended";
    EXPECT_GE(cab.sys.now_ms - hung_at, 10000 - 500) << "not answered for 10 s, looked at twice a second";
    EXPECT_LT(cab.sys.now_ms - hung_at, 12000) << "started again soon after";
    EXPECT_EQ(cab.mem().Get<std::int32_t>(cells::HighScore.address), 60000) << "with the table it showed";
    EXPECT_FALSE(cab.TaskbarVisible());
    EXPECT_TRUE(cab.sys.Logged("restart: the game's window did not answer for 10 s; it starts again with the table "
                               "it last showed (1 of at most 3 restarts in 10 minutes)"));
    ASSERT_TRUE(cab.RunFor(100));
    EXPECT_EQ(cab.Scores().rfind(" 60000 \r\n", 0), 0u) << "on disk";
    cab.app.KeyDown(27);
    EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly));
    EXPECT_EQ(cab.Unnamed(), std::vector<std::string>{});
  }
}

// A game ended for not answering is started again as soon as its process
// has gone, and, should it not go (the system refuses to end it, or takes
// its time), at the latest GameRun::kGoneWaitMs after it was ended: never
// beside a game still going, never waiting for ever.
TEST(RestartTest, AGameEndedForNotAnsweringIsStartedAgainOnceGoneOrAfterItsTime) {
  const struct {
    const char* name;
    bool endable;
    std::optional<int> goes_after_ms;  // by itself, when it cannot be ended
    std::int64_t restart_after_ms;
  } cases[] = {
      {"it ends at once", true, std::nullopt, 0},
      {"it cannot be ended, and goes by itself 1 s later", false, 1000, 1000},
      {"it cannot be ended and stays", false, std::nullopt, GameRun::kGoneWaitMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartCabinet cab;
    ASSERT_TRUE(cab.Start(true));
    ASSERT_TRUE(cab.RunFor(100));
    const ProcessId first = cab.game;
    cab.sys.processes[first].hung = true;
    cab.sys.processes[first].endable = c.endable;
    ASSERT_TRUE(cab.RunUntil([&] { return cab.app.phase() == Phase::kRestarting; }, 15000));
    const std::int64_t ended_at = cab.sys.now_ms;
    EXPECT_EQ(cab.sys.Logged("could not end the game (process " + std::to_string(first) + ")"), !c.endable);
    if (c.goes_after_ms) {
      ASSERT_TRUE(cab.RunFor(*c.goes_after_ms - 1));
      EXPECT_EQ(cab.app.phase(), Phase::kRestarting) << "not while it still runs";
      cab.sys.processes[first].running = false;
      cab.sys.windows.erase(kGame);
    }
    ASSERT_TRUE(cab.RunUntil([&] { return cab.app.phase() != Phase::kRestarting; }, 10000));
    const std::int64_t waited = cab.sys.now_ms - ended_at;
    EXPECT_GE(waited, c.restart_after_ms);
    EXPECT_LE(waited, c.restart_after_ms + 2) << "at once then";
    EXPECT_TRUE(cab.sys.Logged("restart: the game's window did not answer for 10 s"));
    EXPECT_FALSE(cab.app.EndRequested());
  }
}

TEST(RestartTest, ACrashWhileTheEndRunsIsNotStartedAgain) {
  RestartCabinet cab;
  ASSERT_TRUE(cab.Start(true));
  cab.app.KeyDown(27);
  ASSERT_TRUE(cab.app.EndRequested());
  cab.Crash(kAccessViolation);
  // The test reports the end itself, after the exit control has already begun the end. The phase
  // must stay kEnding, and the result stays orderly in spite of the access violation code, because
  // the run was asked to end first.
  cab.app.OnGameEnded(false);  // as the loop tells it
  EXPECT_EQ(cab.app.phase(), Phase::kEnding);
  EXPECT_EQ(cab.sys.RunEnd(cab.app), Code(ExitCode::kOrderly));
  EXPECT_EQ(cab.sys.starts.size(), 1u);
}

}  // namespace
}  // namespace qova
