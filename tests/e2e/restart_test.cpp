// A game that crashes, with the real qova.exe and the stand-in game under
// Wine: with RestartGame it is running again within 5 s with its table and
// the desktop still hidden, up to the fourth crash in ten minutes; without,
// the run ends as it always has.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

namespace cell = standin::cell;

// How many handles process `pid` holds, from the system's list of them
// all; 0 when the system gives no list.
DWORD HandlesOf(DWORD pid) {
  struct Entry {
    USHORT process;
    USHORT creator;
    UCHAR type;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ULONG access;
  };
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return 0;
  std::vector<unsigned char> buffer(1 << 20);
  ULONG needed = 0;
  for (int i = 0; i < 6; ++i) {
    const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == 0) break;
    if (static_cast<ULONG>(status) != 0xC0000004u) return 0;
    buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 65536));
  }
  const ULONG n = *reinterpret_cast<ULONG*>(buffer.data());
  const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
  DWORD mine = 0;
  for (ULONG i = 0; i < n; ++i)
    if (entries[i].process == static_cast<USHORT>(pid)) ++mine;
  return mine;
}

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
  bool Scores(std::int32_t top) const {
    return cab.Read("HIScore.dat").rfind(" " + std::to_string(top) + " \r\n", 0) == 0;
  }
  // The game's table gets a new top score, which qova sees within a tick.
  static void NewTop(const Game& g, std::int32_t top) {
    ASSERT_TRUE(g.client->set_cell<std::int32_t>(cell::kHighScore, top));
  }
  void EndWithEscape() {
    HWND main = ::FindWindowA("QovaMain", nullptr);
    ASSERT_TRUE(main);
    ASSERT_TRUE(KeysToMainWindow("Escape"));
    ASSERT_TRUE(Ends(qova, 15000)) << cab.Read("qova.log");
    EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly)) << cab.Read("qova.log");
  }

  HANDLE qova = nullptr;
};

TEST_F(CrashedGame, StartsAgainWithItsTableUntilTheFourthCrashInTenMinutes) {
  Game g = Start(true);
  ASSERT_TRUE(g) << cab.Read("qova.log");
  MakeRecord(g);
  ASSERT_FALSE(TaskbarVisible());

  std::vector<DWORD> handles;
  for (int crash = 1; crash <= 3; ++crash) {
    SCOPED_TRACE(crash);
    const DWORD before = g.pid;
    Crash(g, kAccessViolation);
    std::chrono::milliseconds took{};
    g = NextGame(before, &took);
    ASSERT_TRUE(g) << cab.Read("qova.log");
    handles.push_back(HandlesOf(::GetProcessId(qova)));
    EXPECT_LT(took.count(), 5000) << "running again within 5 s";
    EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 31337) << "with its table";
    EXPECT_EQ(g.client->text(cell::high_score_text(1), cell::kHighScoreTextLength).rfind("QOVA", 0), 0u);
    EXPECT_FALSE(TaskbarVisible());
    EXPECT_TRUE(QovaRunning());
  }
  // The wait for each new game's window costs qova no handle.
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_LE(handles[2], handles[0] + 4) << handles[0] << " handles after the first restart, " << handles[2]
                                        << " after the third";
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

namespace qova::e2e {
namespace {

// Another program holds HIScore.dat for 8 s (a scanner does this on every
// write) while a new record is made and the game crashes: the new game
// starts with the record, which is on disk once the file is let go, and
// at the end.
TEST_F(CrashedGame, ACrashWhileHIScoreDatIsHeldKeepsTheNewRecord) {
  Game g = Start(true);
  ASSERT_TRUE(g) << cab.Read("qova.log");
  MakeRecord(g);  // 31337 on disk
  const auto held_at = std::chrono::steady_clock::now();
  Held held(cab.Path("HIScore.dat"));
  ASSERT_TRUE(held.holds());
  NewTop(g, 50000);
  ASSERT_TRUE(WaitFor([&] { return Logged("failure: Could not replace"); }, 5000))
      << "the save was tried and refused\n" << cab.Read("qova.log");
  const DWORD before = g.pid;
  Crash(g, kAccessViolation);
  std::chrono::milliseconds took{};
  g = NextGame(before, &took);
  ASSERT_TRUE(g) << cab.Read("qova.log");
  EXPECT_LT(took.count(), 5000) << "running again within 5 s";
  EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 50000) << "the new record, from memory";
  EXPECT_EQ(held.Bytes().rfind(" 31337 \r\n", 0), 0u) << "the file, still held, as it was";
  EXPECT_FALSE(Logged(" saved " + cab.Path("HIScore.dat") + " while playing (top score 50000)"))
      << "nothing says saved before it is\n" << cab.Read("qova.log");

  ::Sleep(static_cast<DWORD>(std::max<long long>(
      0, 8000 - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - held_at)
                    .count())));
  held.Release();
  ASSERT_TRUE(WaitFor([&] { return Scores(50000); }, 10000)) << "on disk once the file is let go\n"
                                                               << cab.Read("qova.log");
  // Told on qova's loop once the writer is done.
  EXPECT_TRUE(WaitFor([&] { return Logged("saved " + cab.Path("HIScore.dat") + " while playing (top score 50000)"); },
                      5000))
      << cab.Read("qova.log");
  EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), 50000);
  EndWithEscape();
  EXPECT_TRUE(Scores(50000)) << "and at the end\n" << cab.Read("qova.log");
}

// A game whose window stops answering, hung in a loop of its own or
// stopped under the debugger's "Program Error" box after a real crash, is
// ended and started again within 15 s, with its scores.
TEST_F(CrashedGame, AGameThatStopsAnsweringIsStartedAgainWithItsScores) {
  const struct {
    const char* name;
    bool debugger;
  } cases[] = {
      {"hung", false},
      {"stopped under the debugger", true},
  };
  Game g = Start(true);
  ASSERT_TRUE(g) << cab.Read("qova.log");
  MakeRecord(g);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewTop(g, c.debugger ? 45000 : 42000);
    const std::int32_t top = g.client->cell<std::int32_t>(cell::kHighScore);
    ASSERT_TRUE(WaitFor([&] { return Scores(top); }, 5000)) << cab.Read("qova.log");
    const DWORD before = g.pid;
    const auto stopped_at = std::chrono::steady_clock::now();
    if (c.debugger) {
      ASSERT_TRUE(g.client->set_cell<std::uint32_t>(
          standin::kProbeAddress + static_cast<std::uint32_t>(offsetof(standin::Probe, crash_to_debugger)), 1));
      Crash(g, kAccessViolation);
    } else {
      ASSERT_TRUE(g.client->set_cell<std::uint32_t>(
          standin::kProbeAddress + static_cast<std::uint32_t>(offsetof(standin::Probe, hang)), 1));
      ASSERT_TRUE(WaitFor([&] {
        return g.client->probe_field<std::uint32_t>(offsetof(standin::Probe, hang)) == 2;
      }, 5000)) << "the game's window thread stopped";
    }
    std::chrono::milliseconds took{};
    g = NextGame(before, &took);
    ASSERT_TRUE(g) << cab.Read("qova.log");
    const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              stopped_at);
    EXPECT_LT(total.count(), 15000) << "started again within 15 s";
    EXPECT_GE(total.count(), 9000) << "after 10 s without an answer";
    EXPECT_EQ(g.client->cell<std::int32_t>(cell::kHighScore), top) << "with its scores";
    EXPECT_FALSE(TaskbarVisible());
    EXPECT_TRUE(QovaRunning());
    EXPECT_TRUE(Scores(top));
  }
  EXPECT_TRUE(Logged("restart: the game's window did not answer for 10 s; it starts again with the table it last "
                     "showed (2 of at most 3 restarts in 10 minutes)"))
      << cab.Read("qova.log");
  EndWithEscape();
  EXPECT_TRUE(Scores(45000));
}

}  // namespace
}  // namespace qova::e2e
