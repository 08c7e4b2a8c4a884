// A game that crashes, with the real qova.exe and the stand-in game under
// Wine: with RestartGame it is running again within 5 s with its table and
// the desktop still hidden, up to the fourth crash in ten minutes; without,
// the run ends as it always has.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

namespace cell = standin::cell;

constexpr std::int16_t kLives = 5;  // written at attachment: the sign that it is over
constexpr std::uint32_t kAccessViolation = 0xC0000005;

class CrashedGame : public CabinetTest {
 protected:
  ~CrashedGame() override {
    if (qova) {
      ::TerminateProcess(qova, 0);
      ::WaitForSingleObject(qova, 5000);
    }
  }
  Game Start(bool restart_game) {
    cab.Write("HIScore.dat", " 100 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 0 \r\n");
    cfg.at(SettingsField::ExtraLives) = " 5 ";
    cfg.at(SettingsField::RestartGame) = restart_game ? "True" : "False";
    cab.Write("qova.cfg", cfg.Bytes());
    qova = cab.StartQova();
    return WaitForAttachedGame(kLives);
  }
  // The game raises the exception, which nothing handles.
  static void Crash(const Game& g, std::uint32_t code) {
    ASSERT_TRUE(g.client->set_cell<std::uint32_t>(
        standin::kProbeAddress + static_cast<std::uint32_t>(offsetof(standin::Probe, crash)), code));
  }
  // A record the game holds, on disk once qova has seen it.
  void MakeRecord(const Game& g) {
    ASSERT_TRUE(g.client->set_cell<std::int32_t>(cell::kHighScore, 31337));
    ASSERT_TRUE(g.client->set_text(cell::high_score_text(1), std::string("QOVA\0", 5)));
    ASSERT_TRUE(g.client->set_cell<std::int16_t>(cell::kCredits, 4));
    ASSERT_TRUE(WaitFor([&] { return cab.Read("HIScore.dat").rfind(" 31337 \r\n", 0) == 0; }, 10000))
        << cab.Read("qova.log");
  }
  // The next game qova attaches after `before`, the time it took.
  Game NextGame(DWORD before, std::chrono::milliseconds* took) {
    const auto from = std::chrono::steady_clock::now();
    Game next;
    WaitFor([&] {
      HWND w = standin::find_window();
      return w && standin::window_pid(w) != before;
    }, 15000);
    next = WaitForAttachedGame(kLives);
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
    return next;
  }
  bool QovaRunning() const { return ::WaitForSingleObject(qova, 0) == WAIT_TIMEOUT; }

  HANDLE qova = nullptr;
};

TEST_F(CrashedGame, StartsAgainWithItsTableUntilTheFourthCrashInTenMinutes) {
  Game g = Start(true);
  ASSERT_TRUE(g);
  MakeRecord(g);
  ASSERT_FALSE(TaskbarVisible());

  for (int crash = 1; crash <= 3; ++crash) {
    SCOPED_TRACE(crash);
    const DWORD before = g.pid;
    Crash(g, kAccessViolation);
    std::chrono::milliseconds took{};
    g = NextGame(before, &took);
    ASSERT_TRUE(g) << cab.Read("qova.log");
    EXPECT_LT(took.count(), 5000) << "running again within 5 s";
    EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 31337) << "with its table";
    EXPECT_EQ(g.client->text(cell::high_score_text(1), cell::kHighScoreTextLength).rfind("QOVA", 0), 0u);
    EXPECT_FALSE(TaskbarVisible());
    EXPECT_TRUE(QovaRunning());
  }
  EXPECT_TRUE(Logged("restart: the game crashed (0xC0000005, access violation); it starts again with the table it "
                     "last showed (3 of at most 3 restarts in 10 minutes)"))
      << cab.Read("qova.log");

  Crash(g, kAccessViolation);
  ASSERT_TRUE(Ends(qova, 15000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kGameFailed));
  EXPECT_TRUE(Logged("after 3 restarts in 10 minutes: it is not started again, the run ends")) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("end: the game ended with code 0xC0000005, access violation"));
  const std::string line = LastRunInTheEditor(cab);
  EXPECT_NE(line.find(", ended because the game ended with code 0xC0000005, access violation, the game crashed and "
                      "was started again 3 times"),
            std::string::npos)
      << line;
}

TEST_F(CrashedGame, WithoutTheOptionTheRunEndsAsBefore) {
  Game g = Start(false);
  ASSERT_TRUE(g);
  Crash(g, kAccessViolation);
  ASSERT_TRUE(Ends(qova, 15000));
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kGameFailed));
  EXPECT_FALSE(Logged("restart: "));
  EXPECT_TRUE(Logged("end: the game ended with code 0xC0000005, access violation")) << cab.Read("qova.log");
}

}  // namespace
}  // namespace qova::e2e
