// Every way a run ends, against the fake system: the scores kept, the game
// closed, the taskbar shown, the cause logged and an exit code of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/app.h"
#include "editor/last_run.h"
#include "control/end_sequence.h"
#include "control/focus_keeper.h"
#include "gamemem/game_map.h"
#include "gamemem/high_scores.h"
#include "settings/run_log.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

using cabinet::FakeCabinet;
using cabinet::kFolder;
using cabinet::kGame;
using cabinet::kTaskbar;

// The saved table's full path. Tests use it to fill the fake disk, to count writes and to build
// expected log lines, so the log has to spell the path exactly this way, letter case included.
const std::string kScores = kFolder + "\\HIScore.dat";
// The file's layout: the top score between spaces, five lines of text, then the credits between
// spaces, each line ended by CR LF. Here the top score is 100 and the credits are 2. Tests compare
// whole files as text, so a changed space or line end counts as a difference.
const std::string kOldTable = " 100 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 2 \r\n";
// What the file must hold after PokeRecord has changed a game that loaded kOldTable: 100 becomes
// 31337, the first text A becomes QOVA and the credits go from 2 to 5. B to E stay because
// PokeRecord leaves those cells alone, which also shows that the old table had been loaded into
// the game.
const std::string kPokedTable = " 31337 \r\nQOVA\r\nB\r\nC\r\nD\r\nE\r\n 5 \r\n";

// The cabinet with a default qova.cfg and a saved table.
class Cabinet : public FakeCabinet {
 public:
  // Puts the files in place before anything is loaded. A test that needs a damaged, held or absent
  // file changes it after this and before Run or Load.
  Cabinet() {
    Config(fixtures::ConfigLines{}.Bytes());
    sys.PutFile(kScores, kOldTable);
  }
  // What a player's record leaves in the game's table.
  void PokeRecord() {
    // The widths matter: the top score is a 32-bit cell and the credits further down are a 16-bit
    // one.
    mem().Set<std::int32_t>(cells::HighScore.address, 31337);
    const char text[] = "QOVA";
    // Five bytes for four letters: the last one is the terminating zero. Without it the text would
    // run on into whatever the cell held after the fourth letter.
    for (std::size_t i = 0; i < 5; ++i)
      mem().Set<char>(cells::HighScoreText[0].address + static_cast<std::uint32_t>(i), text[i]);
    mem().Set<std::int16_t>(cells::Credits.address, 5);
  }
};

// Three requests to end a run take the same path and must leave the same result: table on disk,
// game closed, taskbar back, no box and code 0. They differ in the cause that is logged.
TEST(RunEndTest, EveryOrderlyWayOutSavesClosesTheGameAndShowsTheTaskbar) {
  Cabinet cab;
  struct Case {
    const char* name;
    std::function<void(Cabinet&)> end;
    const char* cause;
  } cases[] = {
      {"Escape on the main window", [](Cabinet& t) { t.app.KeyDown(27); }, "end: the exit control"},
      {"Alt+F4 on the backdrop", [](Cabinet& t) { t.app.OnClose(); },
       "end: the close command (Alt+F4) on the backdrop"},
      {"the end of the session",
       [](Cabinet& t) {
         EXPECT_TRUE(t.sys.EndSession(t.app));
       },
       "end: the end of the session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cabinet t;
    // Run calls this function at the loop's waits with the wait's number, which serves as the
    // test's clock. The record is made at wait 50 and the end asked for at 60, so the poll has ten
    // waits in which to see the new table.
    const auto code = t.Run([&](int wait) {
      if (wait == 50) t.PokeRecord();
      if (wait == 60) c.end(t);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(t.Scores(), kPokedTable);
    // This also shows that no further save came after the first: one that backed up the file again
    // would have put the new table in HIScore.bak and lost the old one.
    EXPECT_EQ(*t.sys.File(kFolder + "\\HIScore.bak"), kOldTable) << "the table it replaced";
    EXPECT_FALSE(t.GameRunning());
    EXPECT_TRUE(t.TaskbarVisible());
    EXPECT_TRUE(t.sys.messages.empty());
    EXPECT_TRUE(t.sys.Logged(c.cause));
    EXPECT_TRUE(t.sys.Logged("saved " + kScores));
  }
}

// The editor's "Last run:" line reads the log the run wrote, through the
// one line format: an event or cause renamed on one side fails here.
TEST(RunEndTest, EachKindOfEndReadsBackFromItsLogAsTheLastRun) {
  // `during` is called at every wait, so each entry tests the wait number itself and acts at one
  // moment. `expected` is the beginning of the line, because a failure's text may go on after it.
  struct Case {
    const char* name;
    std::function<void(Cabinet&, int wait)> during;
    const char* expected;
  } cases[] = {
      {"the exit control", [](Cabinet& t, int w) { if (w == 60) t.app.KeyDown(27); },
       "Last run: 17 Dec 12:03, ended by the exit control, scores saved"},
      {"Alt+F4", [](Cabinet& t, int w) { if (w == 60) t.app.OnClose(); },
       "Last run: 17 Dec 12:03, ended by the close command (Alt+F4) on the backdrop, scores saved"},
      {"the end of the session", [](Cabinet& t, int w) { if (w == 60) t.sys.EndSession(t.app); },
       "Last run: 17 Dec 12:03, ended by the end of the session, scores saved"},
      {"the game ends by itself",
       [](Cabinet& t, int w) {
         // The exit code is left as the fake set it, which must read as a game that ended by
         // itself. The two entries that follow set a code and must read as a failure.
         if (w == 60) t.sys.processes[t.game].running = false;
       },
       "Last run: 17 Dec 12:03, ended because the game ended by itself, scores saved"},
      {"the game fails",
       [](Cabinet& t, int w) {
         if (w != 60) return;
         t.sys.processes[t.game].running = false;
         t.sys.processes[t.game].exit_code = 3;
       },
       "Last run: 17 Dec 12:03, ended because the game ended with code 3 (0x00000003), scores saved"},
      {"the game crashes",
       [](Cabinet& t, int w) {
         if (w != 60) return;
         t.sys.processes[t.game].running = false;
         // With the settings of this cabinet a crash ends the run instead of starting the game
         // again, so the editor's line gives the crash as the cause of the end.
         t.sys.processes[t.game].exit_code = 0xC0000005;
       },
       "Last run: 17 Dec 12:03, ended because the game ended with code 0xC0000005, access violation, scores saved"},
      {"the scores cannot be saved",
       [](Cabinet& t, int w) {
         // Writing must fail before the record is made at wait 50. If it failed from wait 60 on,
         // the poll would already have saved the table during play and the end would have no
         // failure to report.
         if (w == 40) t.sys.writes_fail = true;
         if (w == 60) t.app.KeyDown(27);
       },
       "Last run: 17 Dec 12:03, ended by the exit control, scores NOT saved. Failure: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cabinet t;
    t.Run([&](int wait) {
      // The record comes before the case's own action, so a case that acted at the same wait would
      // still find the new table in the game's memory.
      if (wait == 50) t.PokeRecord();
      c.during(t, wait);
    });
    std::string log;
    // Rebuilds a log file from the events the fake kept. Each line gets the same fixed time, which
    // is why the expected text says 17 Dec 12:03, and why the order of the lines alone tells the
    // reader what came last.
    for (const std::string& event : t.sys.journal) log += runlog::FormatLine({2026, 12, 17, 12, 3, 4, 5}, 40, event);
    const std::string line = editor::LastRunLine(log);
    // Compares as many characters as the expected text has. For "Failure: " the rest is the
    // system's message, which is not pinned here; the whole line is printed when the test fails.
    EXPECT_EQ(line.substr(0, std::string(c.expected).size()), c.expected) << line;
  }
}

// A game's exit code in the log: hex always, the meaning where Windows has
// one, a small code (the program's own) in decimal too.
TEST(RunEndTest, AGamesExitCodeIsNamedInHexWithItsMeaning) {
  // 3 and 65535 are written in decimal with the hex in brackets, while the large codes are written
  // in hex alone. 0xC0001234 has no known meaning and gets no text. The cases set no exact limit
  // between 65535 and 0xC0000005, so moving it inside that range would not fail here.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {3, "3 (0x00000003)"},
      {0xFFFF, "65535 (0x0000FFFF)"},
      {0xC0000005, "0xC0000005, access violation"},
      {0xC00000FD, "0xC00000FD, stack overflow"},
      {0xC0000409, "0xC0000409, stack buffer overrun (the program ended itself at once)"},
      {0xE06D7363, "0xE06D7363, an unhandled C++ exception"},
      {0xC0001234, "0xC0001234"},
      {0xFFFFFFFF, "0xFFFFFFFF"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(runlog::GameCodeText(code), text) << code;
  // The cause of an end is built from the same text as the code alone, so the log and the editor
  // name a crash in the same words.
  EXPECT_EQ(runlog::CauseText(runlog::EndCause::kGameEndedWithCode, 0xC0000005),
            "the game ended with code 0xC0000005, access violation");
  // A code with a known meaning carries it in brackets; 42 has none and is written bare, without
  // empty brackets.
  EXPECT_EQ(runlog::ExitCodeEvent(7), "exit code 7 (the game failed or was ended from outside)");
  EXPECT_EQ(runlog::ExitCodeEvent(42), "exit code 42");
}

// A run that never got to its game reads back as such, with its code's
// meaning, not as one that may still be running.
TEST(RunEndTest, AStartUpThatCannotGoOnReadsBackAsARunThatDidNotStart) {
  // `set_up` spoils one thing before the run starts. The codes are plain numbers instead of
  // ExitCode names, so renumbering the enum fails here. The held file is kept for 60000 ms, longer
  // than start-up is willing to wait, so this case ends as "in use" and does not recover.
  struct Case {
    const char* name;
    std::function<void(Cabinet&)> set_up;
    int code;
    const char* expected;
  } cases[] = {
      {"qova.cfg damaged", [](Cabinet& t) { t.Config("nonsense\r\n"); }, 4,
       "Last run: 17 Dec 12:03, did not start (exit code 4: qova.cfg is damaged). Failure: The settings cannot be "
       "used."},
      {"qova.cfg there but unreadable",
       [](Cabinet& t) { t.sys.unreadable_files.insert(t.sys.Lower(kFolder + "\\qova.cfg")); }, 4,
       "Last run: 17 Dec 12:03, did not start (exit code 4: qova.cfg is damaged). Failure: Could not read "},
      {"brambleton.exe missing", [](Cabinet& t) { t.sys.files.erase(t.sys.Lower(kFolder + "\\brambleton.exe")); },
       2, "Last run: 17 Dec 12:03, did not start (exit code 2: brambleton.exe is not in the folder). Failure: "},
      {"qova.cfg held by another program", [](Cabinet& t) { t.sys.Hold(kFolder + "\\qova.cfg", 60000); }, 10,
       "Last run: 17 Dec 12:03, did not start (exit code 10: qova.cfg or HIScore.dat was in use by another program). "
       "Failure: Could not read C:\\cab\\qova.cfg: qova.cfg is in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cabinet t;
    c.set_up(t);
    EXPECT_EQ(t.Run(), c.code);
    // The taskbar must be visible whether start-up failed before hiding it or after.
    EXPECT_TRUE(t.TaskbarVisible());
    std::string log;
    for (const std::string& event : t.sys.journal) log += runlog::FormatLine({2026, 12, 17, 12, 3, 4, 5}, 40, event);
    const std::string line = editor::LastRunLine(log);
    EXPECT_EQ(line.substr(0, std::string(c.expected).size()), c.expected) << line;
  }
}

// Load has already hidden the taskbar, but no game has been started yet. Closing at this point has
// no table to save and no game to close, yet it must still undo the hiding.
TEST(RunEndTest, AltF4BeforeTheGameStartsLeavesTheScoresAndShowsTheTaskbar) {
  Cabinet cab;
  // Ends gives an exit code if the run ended inside the call and nothing if it goes on. Nothing is
  // expected here: Load succeeded, and the next line checks that the taskbar is hidden, so there
  // is something to restore.
  ASSERT_FALSE(cab.Ends([&cab] { cab.app.Load(""); }));
  ASSERT_FALSE(cab.TaskbarVisible());
  EXPECT_EQ(cab.Ends([&cab] { cab.app.OnClose(); }), 0);
  EXPECT_TRUE(cab.TaskbarVisible());
  EXPECT_TRUE(cab.sys.starts.empty());
  EXPECT_EQ(cab.Scores(), kOldTable);
}

// When Windows shuts down it asks first and confirms afterwards, and the game may be gone between
// the two. The save therefore has to happen at the question; by the confirmation there may be no
// game memory left to read.
TEST(RunEndTest, TheEndOfTheSessionSavesBeforeTheSystemEndsTheGame) {
  Cabinet cab;
  const auto code = cab.Run([&](int wait) {
    if (wait == 50) cab.PokeRecord();
    if (wait == 60) {
      // Answering true lets the session end. A false answer would hold up the shutdown.
      EXPECT_TRUE(cab.app.OnQueryEndSession());
      EXPECT_EQ(cab.Scores(), kPokedTable) << "saved while the game still runs";
      cab.sys.End(cab.game);  // the system ends the game first
      cab.app.OnEndSession(true);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(cab.Scores(), kPokedTable);
  EXPECT_TRUE(cab.TaskbarVisible());
  EXPECT_TRUE(cab.sys.messages.empty()) << "nobody is there to close a box";
}

// Windows may ask whether the session can end and then say that it does not. The query's save must
// not leave the run half ended: the game keeps running, the taskbar stays hidden and later records
// are still saved.
TEST(RunEndTest, ASessionThatGoesOnAfterAllKeepsTheRun) {
  Cabinet cab;
  const auto code = cab.Run([&](int wait) {
    if (wait == 50) {
      cab.app.OnQueryEndSession();
      // False means the shutdown was called off.
      cab.app.OnEndSession(false);
    }
    if (wait == 100) {
      EXPECT_TRUE(cab.GameRunning());
      EXPECT_FALSE(cab.TaskbarVisible());
      // Made after the query's save, so the final file can hold this record only if the end at
      // this same wait reads the game's table again.
      cab.PokeRecord();
      cab.app.KeyDown(27);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(cab.Scores(), kPokedTable) << "the last table, not the one saved at the query";
}

TEST(RunEndTest, ScoresReachTheDiskWhileTheGamePlays) {
  // A record made before the poll's first look counts as much as a later one.
  for (int poke_at : {1, 100}) {
    SCOPED_TRACE(poke_at);
    Cabinet cab;
    std::vector<int> writes_at;
    const auto code = cab.Run([&](int wait) {
      if (wait == poke_at) cab.PokeRecord();
      // Notes the wait at which the count of writes is first seen to have grown. The write happens
      // between two calls, so it shows up one wait after the change that caused it: a record made
      // at wait 100 is noted at 101.
      if (cab.Writes(kScores) > static_cast<int>(writes_at.size())) writes_at.push_back(wait);
      // The run goes on long after the single save so that a poll that kept writing an unchanged
      // table would show up as further entries in writes_at.
      if (wait == 15000) cab.app.KeyDown(27);
    });
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(writes_at.empty());
    // Written by the tick that saw it, and once: the end finds it saved.
    EXPECT_EQ(writes_at[0], poke_at + 1) << "seen at the next wait";
    EXPECT_EQ(writes_at.size(), 1u);
    EXPECT_EQ(cab.Scores(), kPokedTable);
    EXPECT_EQ(*cab.sys.File(kFolder + "\\HIScore.bak"), kOldTable);
    EXPECT_TRUE(cab.sys.Logged("saved " + kScores + " while playing (top score 31337)"));
  }
}

// A table read in part could mix old and new values, or real ones with nothing, so the save needs
// the whole block in one read. Here the poll can see that the score changed but cannot read the
// block.
TEST(RunEndTest, ATableThatCannotBeReadInOneGoIsNeverWrittenWhilePlaying) {
  Cabinet cab;
  const auto code = cab.Run([&](int wait) {
    if (wait == 100) {
      // The cells the poll reads are there, but not the whole table.
      fake::FakeMemory cells_only;
      // Maps each polled cell at its own width and leaves the gaps between them unmapped. Reading
      // a single cell works; reading across the whole table fails.
      for (const Cell& c : cells::kAll) cells_only.Map(c.address, CellWidth(c.type));
      // A changed top score is what would normally start a save, so zero writes below means that
      // the save was held back and not that the poll saw nothing.
      cells_only.Set<std::int32_t>(cells::HighScore.address, 4242);
      cab.mem() = cells_only;
    }
    if (wait == 12000) cab.app.KeyDown(27);
  });
  EXPECT_EQ(code, 0) << "nothing to save at the end either: the file stays";
  EXPECT_EQ(cab.Writes(kScores), 0);
  EXPECT_EQ(cab.Scores(), kOldTable);
}

TEST(RunEndTest, ASaveThatFailsAtTheEndIsShownKeptInTheLogAndEndsWithItsCode) {
  Cabinet cab;
  const auto code = cab.Run([&](int wait) {
    if (wait == 50) {
      cab.PokeRecord();
      // Set in the same call as the record and the exit key, so no tick can save the table while
      // writing still works.
      cab.sys.writes_fail = true;
      cab.app.KeyDown(27);
    }
  });
  EXPECT_EQ(code, Code(ExitCode::kScoresNotSaved));
  ASSERT_EQ(cab.sys.messages.size(), 1u);
  EXPECT_NE(cab.sys.messages[0].first.find("Could not write " + kScores + ": Access is denied"), std::string::npos)
      << cab.sys.messages[0].first;
  // The box closes itself after 10 seconds: a cabinet may have nobody in front of it to press a
  // button.
  EXPECT_EQ(cab.sys.notice_seconds, std::vector<int>{10});
  EXPECT_EQ(cab.Scores(), kOldTable);
  EXPECT_FALSE(cab.GameRunning());
  EXPECT_TRUE(cab.TaskbarVisible());
  // With the file unwritten, the log is the one place on disk that still has the record. The two
  // spaces before 31337 are the one after the colon and the one the table begins with.
  EXPECT_TRUE(cab.sys.Logged("the table was:  31337 \r\nQOVA"));
}

// A game that never shows its window cannot be asked to close through it, so its process has to be
// ended. This must hold both when a person gives up waiting and when the time runs out.
TEST(RunEndTest, AGameThatShowsNoWindowIsEndedWithTheRun) {
  Cabinet cab;
  cab.shows_window = false;
  // Escape while qova waits for the window.
  auto code = cab.Run([&](int wait) {
    // Wait 500 is well inside the 30 seconds allowed for the window, so this end comes from Escape
    // and gives code 0 instead of kNoGameWindow.
    if (wait == 500) cab.app.KeyDown(27);
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(cab.sys.processes[cab.game].running) << "the game we started is ended";
  EXPECT_TRUE(cab.TaskbarVisible());
  EXPECT_EQ(cab.Scores(), kOldTable);

  // Nobody presses anything: the wait is bounded.
  Cabinet t;
  t.shows_window = false;
  code = t.Run();
  EXPECT_EQ(code, Code(ExitCode::kNoGameWindow));
  // A lower bound, so that the run does not give up on a slow game early. It subtracts 1000000, so
  // it measures elapsed time only as long as the fake clock starts from that value.
  EXPECT_GE(t.sys.now_ms - 1000000, App::kGameWindowWaitMs);
  ASSERT_EQ(t.sys.messages.size(), 1u);
  EXPECT_NE(t.sys.messages[0].first.find("showed no window of class \"RAROD Test Shell\" within 30 seconds"),
            std::string::npos);
  EXPECT_FALSE(t.sys.processes[t.game].running);
  EXPECT_TRUE(t.TaskbarVisible());
}

TEST(RunEndTest, TheGameEndingByItselfEndsTheRunWithItsOutcome) {
  Cabinet cab;
  for (std::uint32_t game_code : {0u, 3u}) {
    Cabinet t;
    const auto code = t.Run([&](int wait) {
      if (wait == 20) {
        // The process state and its code change in the same call, so the next look sees both
        // together. Code 0 is the player leaving the game and gives 0; code 3 is a failure and
        // gives kGameFailed.
        t.sys.processes[t.game].running = false;
        t.sys.processes[t.game].exit_code = game_code;
      }
    });
    EXPECT_EQ(code, game_code == 0 ? 0 : Code(ExitCode::kGameFailed)) << game_code;
    EXPECT_TRUE(t.TaskbarVisible());
  }
}

// After a save the next one has to wait a while, so a change can sit in that gap unsaved. If the
// game goes at that moment, the table must come from the copy qova last read, as the game's memory
// is no longer there.
TEST(RunEndTest, AChangeInsideTheGapBetweenSavesIsSavedWhenTheGameGoes) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the game killed" : "the game ended");
    Cabinet cab;
    const auto code = cab.Run([&](int wait) {
      if (wait == 100) cab.PokeRecord();  // saved at once
      if (wait == 300) cab.mem().Set<std::int32_t>(cells::HighScore.address, 40000);  // inside the gap
      if (wait == 400) {
        cab.sys.processes[cab.game].running = false;
        cab.sys.processes[cab.game].exit_code = killed ? 1u : 0u;
        // Empty memory, nothing mapped: reading the game at the end fails, which leaves the last
        // table seen as the sole source.
        cab.mem() = fake::FakeMemory{};  // its memory goes with it
      }
    });
    EXPECT_EQ(code, killed ? Code(ExitCode::kGameFailed) : 0);
    EXPECT_EQ(cab.Scores(), " 40000 \r\nQOVA\r\nB\r\nC\r\nD\r\nE\r\n 5 \r\n");
    // One write for 31337 at once and one for 40000 after the game went. A third would mean a
    // table saved twice, and one alone that a change was lost.
    EXPECT_EQ(cab.Writes(kScores), 2);
    EXPECT_TRUE(cab.sys.Logged("saved " + kScores + " (the last table the game showed, top score 40000)"));
  }
}

// The second qova must undo nothing that belongs to the first. The usual clean-up at an end shows
// the taskbar, which here would uncover the desktop behind a game that is still being played.
TEST(RunEndTest, ASecondQovaLeavesTheFirstItsTaskbarAndItsGame) {
  Cabinet cab;
  cab.sys.folder_claimed_elsewhere = true;
  cab.sys.processes[42].image = kFolder + "\\brambletonfp.exe";
  // The first qova's game: a window of the game's class owned by process 42, whose executable lies
  // in this folder.
  cab.sys.windows[kGame] = {"RAROD Test Shell", "Brambleton", 42, 0x10000000, true, true, {0, 0, 488, 648}};
  cab.sys.windows[kTaskbar].visible = false;  // the first one hid it
  EXPECT_EQ(cab.Ends([&cab] { cab.app.Load(""); }), Code(ExitCode::kAlreadyRunning));
  EXPECT_FALSE(cab.TaskbarVisible()) << "left as the first qova keeps it";
  EXPECT_TRUE(cab.sys.starts.empty());
  EXPECT_EQ(cab.sys.active, kGame) << "the running game comes to the front";
  // This instance leaves before it takes charge of the desktop, so it has nothing to put back.
  EXPECT_FALSE(cab.sys.desktop_guarded);
  EXPECT_TRUE(cab.sys.Logged("another qova runs a game from this folder"));
}

// A qova that died leaves its game running with scores that may not be on disk. The new run reads
// that game's table, saves it, closes the game and then starts its own, which loads the saved
// table.
TEST(RunEndTest, AGameLeftRunningByADeadQovaIsSavedAndClosedBeforeTheNewOne) {
  Cabinet cab;
  constexpr ProcessId kLeftOver = 42;
  constexpr Hwnd kLeftWindow = 100;
  auto& left = cab.sys.processes[kLeftOver];
  left.image = kFolder + "\\BrambletonFP.exe";
  // Maps the whole table block from kTableFirst up to kTableEnd, so it can be read in one go as a
  // save requires. The 777 set next differs from the 100 on disk, which makes it plain which table
  // the new game got.
  left.memory.Map(kTableFirst, kTableEnd - kTableFirst);
  left.memory.Set<std::int32_t>(cells::HighScore.address, 777);
  cab.sys.windows[kLeftWindow] = {"RAROD Test Shell", "Brambleton", kLeftOver, 0x10000000, true, true, {0, 0, 10, 10}};
  // A game of another folder is none of ours.
  cab.sys.processes[43].image = "C:\\other\\brambleton.exe";
  // Same window class and title as the left-over game; the folder of its executable is the one
  // thing that sets it apart. Matching by window alone would close another program's game.
  cab.sys.windows[101] = {"RAROD Test Shell", "Brambleton", 43, 0x10000000, true, true, {0, 0, 10, 10}};

  const auto code = cab.Run([&](int wait) {
    if (wait == 10) {
      EXPECT_EQ(cab.sys.windows.count(kLeftWindow), 0u) << "closed before ours started";
      EXPECT_EQ(cab.mem().Get<std::int32_t>(cells::HighScore.address), 777) << "its table carried over";
      cab.app.KeyDown(27);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(cab.sys.starts.size(), 1u);
  // The other folder's game still has its window at the end of the run.
  EXPECT_EQ(cab.sys.windows.count(101), 1u);
  EXPECT_TRUE(cab.sys.Logged("a game of this folder was left running (process 42)"));
  EXPECT_EQ(cab.Unnamed(), std::vector<std::string>{});
}

TEST(RunEndTest, TheLogTellsTheStoryOfARun) {
  Cabinet cab;
  const auto code = cab.Run([&](int wait) {
    if (wait == 5) cab.app.KeyDown(27);
  });
  EXPECT_EQ(code, 0);
  for (const char* line : {"start: game mode, qova 9.9.9, in C:\\cab", "settings: KeyS1 49, KeyS2 50,", "game: started ",
                           "game: window attached (process ", "end: the exit control", "exit code 0"})
    EXPECT_TRUE(cab.sys.Logged(line)) << line;
  EXPECT_EQ(cab.Unnamed(), std::vector<std::string>{}) << "every event has its name from the log's one module";
}

// A hung game answers no close request. The run saves first, asks, waits a limited time and then
// ends the process, so neither kind of end can be held up for ever.
TEST(RunEndTest, AHungGameIsEndedAndEveryEndIsBounded) {
  for (bool session_ends : {false, true}) {
    SCOPED_TRACE(session_ends ? "the end of the session" : "the exit control");
    Cabinet cab;
    std::int64_t asked_at = 0;
    const auto code = cab.Run([&](int wait) {
      if (wait == 50) {
        cab.PokeRecord();
        cab.sys.processes[cab.game].hung = true;
      }
      if (wait == 60) {
        asked_at = cab.sys.now_ms;
        if (session_ends) {
          cab.sys.EndSession(cab.app);
        } else {
          cab.app.KeyDown(27);
        }
      }
    });
    // Zero although the game was ended by force: qova ended it itself during an orderly end, which
    // is no failure of the game.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(cab.Scores(), kPokedTable) << "saved first: a hung game's memory can still be read";
    EXPECT_TRUE(cab.TaskbarVisible());
    EXPECT_LE(cab.sys.now_ms - asked_at, 15000);
    if (session_ends) continue;  // the system ends what is left
    EXPECT_FALSE(cab.sys.processes[cab.game].running) << "ended, as it did not close";
    EXPECT_TRUE(cab.sys.Logged("the game (process " + std::to_string(cab.game) +
                               ") did not close within 3 seconds of being asked: ended it"));
    EXPECT_EQ(cab.Unnamed(), std::vector<std::string>{});
  }
}

TEST(RunEndTest, TheSessionEndingAtAnyStepOfTheEndStillEndsItInOrder) {
  // The session's end comes while qova is closing a game that does not go:
  // the handler runs the rest to the last step, on the session's waits.
  struct Case {
    // The step at which the session's end arrives. The other fields are what make the end stay at
    // that step long enough to be caught there.
    EndStep step;
    bool hung;
    bool keys_lost;
    int write_ms;
  } cases[] = {
      {EndStep::kAskToClose, true, false, 0},  // a hung game never takes the focus
      {EndStep::kWaitGone, false, true, 0},    // Alt+F4 lost on the way
      {EndStep::kWaitEnded, true, false, 0},   // the close command unanswered
      {EndStep::kWaitSaved, true, false, 60000},  // the disk slower than the session
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    Cabinet cab;
    std::int64_t asked_at = 0, session_at = 0, done_at = 0;
    bool reached = false;
    cab.sys.on_end_pass = [&] {
      // Acts at the first pass that finds the end at the wanted step. Without `reached`, a later
      // pass at the same step would send the session's end again.
      if (reached || cab.app.end().step() != c.step) return;
      reached = true;
      session_at = cab.sys.now_ms;
      EXPECT_TRUE(cab.sys.EndSession(cab.app));
      // Taken once EndSession has returned, so the difference from session_at is the time spent
      // inside the handler, which is all the time Windows gives.
      done_at = cab.sys.now_ms;
    };
    const auto code = cab.Run([&](int wait) {
      if (wait == 50) {
        cab.PokeRecord();
        cab.sys.processes[cab.game].hung = c.hung;
        cab.sys.alt_f4_lost = c.keys_lost;
      }
      if (wait == 100) {
        cab.sys.write_ms = c.write_ms;
        asked_at = cab.sys.now_ms;
        cab.app.KeyDown(27);
      }
    });
    ASSERT_TRUE(reached);
    // Two limits hold together: the rest of the end fits the session's shorter budget, and the
    // whole end, counted from the exit key, still fits the ordinary one. A session ending part way
    // through must not start the waits afresh.
    EXPECT_LE(done_at - session_at, EndBudgetMs(true));
    EXPECT_LE(done_at - asked_at, EndBudgetMs(false));
    EXPECT_TRUE(cab.TaskbarVisible());
    EXPECT_FALSE(cab.GameRunning());
    EXPECT_TRUE(cab.sys.messages.empty()) << "nobody is there to close a box";
    EXPECT_TRUE(cab.sys.Logged("end: the exit control")) << "the first request's cause";
    // Both the exit control and the session's end lead to an exit code, so the lines are counted:
    // a second one would mean that the last step ran twice.
    const auto exit_lines = std::count_if(cab.sys.journal.begin(), cab.sys.journal.end(),
                                          [](const std::string& l) { return l.rfind("exit code ", 0) == 0; });
    EXPECT_EQ(exit_lines, 1) << "published once";
    // Separates the slow disk from the rest. 60000 ms is more than the 2 seconds the session
    // allows for the write, so the scores count as not saved and the table goes to the log; with 0
    // ms the write is done in time.
    if (c.write_ms > EndWaitMs(EndStep::kWaitSaved, true)) {
      EXPECT_EQ(code, Code(ExitCode::kScoresNotSaved)) << "the write did not finish in the session's time";
      EXPECT_TRUE(cab.sys.Logged("the write did not finish within 2 seconds; the table was:  31337"));
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(cab.Scores(), kPokedTable);
    }
  }
}

// Writing happens apart from the tick. While one write is stuck the poll keeps reading the game,
// and a newer table waits its turn instead of starting a second write to the same file.
TEST(RunEndTest, ASaveInProgressHoldsNeitherTheTickNorTheEnd) {
  Cabinet cab;
  cab.sys.writes_stuck = true;
  int reads_at_100 = 0, reads_at_200 = 0;
  const auto code = cab.Run([&](int wait) {
    if (wait == 50) cab.PokeRecord();
    if (wait == 100) {
      EXPECT_EQ(cab.sys.pending_writes.size(), 1u) << "handed over";
      EXPECT_EQ(cab.Scores(), kOldTable) << "not written yet";
      reads_at_100 = cab.mem().reads;
    }
    if (wait == 200) reads_at_200 = cab.mem().reads;
    if (wait == 300) cab.mem().Set<std::int32_t>(cells::HighScore.address, 40000);
    if (wait == 500) {
      // The change at wait 300 has been seen by now but is not handed over, since two writes under
      // way could finish in the wrong order and leave the older table on disk.
      EXPECT_EQ(cab.sys.pending_writes.size(), 1u) << "one write at a time";
      cab.sys.writes_stuck = false;
    }
    if (wait == 2000) cab.app.KeyDown(27);
  });
  EXPECT_EQ(code, 0);
  // At least one memory read for each of the 100 waits between the two samples. A tick that waited
  // for the disk would leave the counter standing still.
  EXPECT_GE(reads_at_200 - reads_at_100, 100) << "a tick a millisecond while the write was under way";
  EXPECT_EQ(cab.Scores(), " 40000 \r\nQOVA\r\nB\r\nC\r\nD\r\nE\r\n 5 \r\n") << "the newest table went next";
  // The log names the table that was written, 31337, although the game had shown 40000 for a while
  // by the time that write finished.
  EXPECT_TRUE(cab.sys.Logged("saved " + kScores + " while playing (top score 31337)"));
}

TEST(RunEndTest, AWriteThatNeverFinishesEndsTheRunWithinItsTimeAndKeepsTheTable) {
  Cabinet cab;
  std::int64_t asked_at = 0;
  const auto code = cab.Run([&](int wait) {
    if (wait == 50) {
      // Set before the record, so it is the save made during play that hangs. The end then finds a
      // write already under way and has to wait for that one.
      cab.sys.writes_stuck = true;
      cab.PokeRecord();
    }
    if (wait == 100) {
      asked_at = cab.sys.now_ms;
      cab.app.KeyDown(27);
    }
  });
  EXPECT_EQ(code, Code(ExitCode::kScoresNotSaved));
  EXPECT_LE(cab.sys.now_ms - asked_at, EndBudgetMs(false));
  // The lower bound shows that the end gave the write its full time before it gave up; the upper
  // one, that it did give up.
  EXPECT_GE(cab.sys.now_ms - asked_at, EndWaitMs(EndStep::kWaitSaved, false));
  EXPECT_TRUE(cab.TaskbarVisible());
  EXPECT_FALSE(cab.GameRunning());
  // Five seconds for an ordinary end, against two when the session ends. The table in the log
  // starts with its own space, hence the two spaces.
  EXPECT_TRUE(cab.sys.Logged("the write did not finish within 5 seconds; the table was:  31337 \r\nQOVA"));
  ASSERT_EQ(cab.sys.messages.size(), 1u);
  EXPECT_NE(cab.sys.messages[0].first.find("The high scores were not saved"), std::string::npos);
}

// qova.log's lines go to a writer of their own: the end waits for its
// lines before the exit code lets the process go, and they keep their
// order, whatever way the run ends and however slowly the writer takes them.
TEST(RunEndTest, TheEndsLinesAreInTheLogInTheirOrderBeforeTheProcessMayGo) {
  // `session` chooses who asks for the end at wait 100. The start-up failure has its cause in
  // `set_up` and needs no request.
  struct Way {
    const char* name;
    std::function<void(Cabinet&)> set_up;
    bool session;  // the end of the session, else the exit control at play
    int code;
  } ways[] = {
      {"the exit control", [](Cabinet&) {}, false, 0},
      {"the end of the session", [](Cabinet&) {}, true, 0},
      {"a start-up failure", [](Cabinet& t) { t.Config("nonsense\r\n"); }, false, 4},
  };
  // The lines of a run whose writer takes them every `take_ms` (stuck:
  // never), as they were when the end gave its exit code; and how long the
  // end took from the exit control or the session's end.
  struct Seen {
    std::optional<int> code;
    std::vector<std::string> journal;
    std::int64_t end_ms = 0;
  };
  auto run = [](const Way& way, int take_ms, bool stuck) {
    Cabinet cab;
    way.set_up(cab);
    cab.sys.log_take_every_ms = take_ms;
    Seen seen;
    std::int64_t asked_at = 0;
    seen.code = cab.Run([&](int wait) {
      // Everything happens at one wait: the record, the stuck writer, then the request. The writer
      // is stopped only now, so the lines logged earlier are already taken.
      if (wait != 100) return;
      cab.PokeRecord();
      cab.sys.log_stuck = stuck;
      asked_at = cab.sys.now_ms;
      if (way.session) {
        cab.sys.EndSession(cab.app);
        // Copied as soon as the handler returns, because Windows may end the process from then on.
        // A line written later would not count, even if the rest of Run still delivered it.
        seen.journal = cab.sys.journal;
        seen.end_ms = cab.sys.now_ms - asked_at;
      } else {
        cab.app.KeyDown(27);
      }
    });
    if (!way.session) {
      seen.journal = cab.sys.journal;
      // For a start-up failure no request sets asked_at, so this figure means nothing there. The
      // checks that read end_ms are skipped for that case.
      seen.end_ms = cab.sys.now_ms - asked_at;
    }
    return seen;
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const Seen at_once = run(way, 0, false);
    ASSERT_EQ(at_once.code, way.code);
    ASSERT_GE(at_once.journal.size(), 2u);
    EXPECT_EQ(at_once.journal.back(), runlog::ExitCodeEvent(way.code));

    const Seen slow = run(way, 300, false);
    EXPECT_EQ(slow.code, way.code);
    // The lists come from two separate runs, so an event whose text depended on how fast the log
    // is written would fail here as well as a lost or swapped line.
    EXPECT_EQ(slow.journal, at_once.journal) << "every line, in its order, before the process may go";

    if (way.code != 0) continue;  // start-up's end comes before any writer is stuck
    const Seen stuck = run(way, 0, true);
    EXPECT_EQ(stuck.code, way.code) << "a log that cannot be written never stops the end";
    // With a stuck writer the end must wait its full time for the log and then go on. An end that
    // did not wait at all would also give the right code, and this line is what tells the two
    // apart.
    EXPECT_GE(stuck.end_ms, EndWaitMs(EndStep::kWaitLogged, way.session));
    EXPECT_LE(stuck.end_ms, EndBudgetMs(way.session));
  }
}

// Windows makes a new taskbar when its shell restarts, so hiding the one found at start is not
// enough. The run keeps looking, hides a newcomer and remembers it for the end.
TEST(RunEndTest, ATaskbarThatAppearsDuringTheRunIsHiddenAndShownAtTheEnd) {
  Cabinet cab;
  constexpr Hwnd kLateTaskbar = 510;
  int hidden_at = 0;
  const auto code = cab.Run([&](int wait) {
    if (wait == 300)
      cab.sys.windows[kLateTaskbar] = {"Shell_TrayWnd", "", 9, 0, false, true, {0, 1040, 1920, 1080}};
    // The order of the conditions matters: `wait > 300` comes before the lookup, because indexing
    // the map with a handle it does not hold would create an empty window entry.
    if (!hidden_at && wait > 300 && !cab.sys.windows[kLateTaskbar].visible) hidden_at = wait;
    if (wait == 2000) cab.app.KeyDown(27);
  });
  EXPECT_EQ(code, 0);
  ASSERT_GT(hidden_at, 0);
  // One interval between looks, plus two waits for the look itself and for this function to see
  // the result. The check before it is needed, as a hidden_at still at 0 would pass here.
  EXPECT_LE(hidden_at - 300, Taskbar::kLookMs + 2);
  EXPECT_TRUE(cab.sys.windows[kLateTaskbar].visible) << "shown at the end";
  EXPECT_TRUE(cab.TaskbarVisible());
}

TEST(RunEndTest, AGameThatClosesIsNotEnded) {
  Cabinet cab;
  EXPECT_EQ(cab.Run([&](int wait) {
    if (wait == 10) cab.app.KeyDown(27);
  }), 0);
  // The fake's own list of calls, not qova.log. The entry is compared whole, so it stands for
  // ending this very process; a game that closes when asked must not be ended as well.
  EXPECT_EQ(std::count(cab.sys.log.begin(), cab.sys.log.end(), "End " + std::to_string(cab.game)), 0);
  EXPECT_FALSE(cab.sys.Logged("did not close"));
}

TEST(RunEndTest, AnotherProgramThatTakesTheFrontGivesItBackToTheGame) {
  Cabinet cab;
  constexpr ProcessId kQova = 1, kUpdater = 66;
  constexpr Hwnd kUpdaterWindow = 901, kBox = 902;
  cab.sys.windows[cab.sys.main_window] = {"QovaMain", "Form1", kQova, 0, false, true, {0, 0, 1920, 1080}};
  cab.sys.processes[kUpdater].image = "C:\\Program Files\\Vendor\\updater.exe";
  cab.sys.windows[kUpdaterWindow] = {"Updater", "Update", kUpdater, 0, false, true, {0, 0, 300, 200}};
  // #32770 is the window class Windows gives to dialog boxes. The owner is qova's own process,
  // which is what sets this box apart from a stranger's window.
  cab.sys.windows[kBox] = {"#32770", "qova", kQova, 0, false, true, {0, 0, 300, 200}};
  cab.sys.input_fails = true;  // the front is given all the same, as Wine does
  std::vector<int> given_back_at;
  const auto code = cab.Run([&](int wait) {
    if (wait == 20) cab.sys.active = kGame;
    // The second intrusion comes long after the first was put right, so it needs a log line of its
    // own: "once each" must not turn into "once a run".
    if (wait == 100 || wait == 3000) cab.sys.active = kUpdaterWindow;  // twice
    if (wait == 5000) cab.sys.active = kBox;
    // Records two moments: the first wait after 100 with the game in front, then, once one is
    // recorded, the first after 3000. The waits in between, when the game simply keeps the front,
    // add nothing.
    if (cab.sys.active == kGame && (given_back_at.empty() ? wait > 100 : wait > 3000 && given_back_at.size() == 1))
      given_back_at.push_back(wait);
    if (wait == 7000) {
      EXPECT_EQ(cab.sys.active, kBox) << "qova's own box keeps the front";
      cab.app.KeyDown(27);
    }
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(given_back_at.size(), 2u);
  EXPECT_LE(given_back_at[0] - 100, 2000);
  EXPECT_LE(given_back_at[1] - 3000, 2000);
  const auto intrusions = std::count_if(cab.sys.journal.begin(), cab.sys.journal.end(), [](const std::string& l) {
    return l.find("focus: updater.exe (process 66) took the front") != std::string::npos;
  });
  EXPECT_EQ(intrusions, 2) << "each intrusion logged once";
  const auto input_failures = std::count_if(cab.sys.journal.begin(), cab.sys.journal.end(), [](const std::string& l) {
    return l.find("did not go out (Access is denied.)") != std::string::npos;
  });
  // The key input fails for both intrusions but is reported the first time only, so a cabinet
  // where it fails every time does not fill its log.
  EXPECT_EQ(input_failures, 1) << "told once";
}

// The cabinet's settings editor is known by its form's class and by running
// qova's own executable; anything less is another program.
TEST(RunEndTest, OnlyTheCabinetsOwnEditorKeepsTheFrontFromTheGame) {
  constexpr ProcessId kQova = 1, kOther = 66;
  constexpr Hwnd kForm = 901, kSaveBox = 902;
  struct Case {
    const char* name;
    std::string image;         // the other process's executable
    const char* window_class;  // its window in front
    bool has_form;             // it also has the editor's form open
    bool keeps_front;
  } cases[] = {
      {"the editor's form", "C:\\cab\\qova.exe", "QovaSettings", true, true},
      {"its box, the path in other letter case", "c:\\CAB\\QOVA.EXE", "#32770", true, true},
      {"the editor of another cabinet's folder", "D:\\cab2\\qova.exe", "QovaSettings", true, false},
      {"another program with a window of the editor's class", "C:\\cab\\impostor.exe", "QovaSettings", true, false},
      {"this folder's qova with no editor open", "C:\\cab\\qova.exe", "#32770", false, false},
      {"another program", "C:\\Program Files\\updater.exe", "Updater", false, false},
      {"a process whose executable cannot be read", "", "QovaSettings", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cabinet cab;
    cab.sys.processes[kQova].image = kFolder + "\\qova.exe";
    cab.sys.windows[cab.sys.main_window] = {"QovaMain", "Form1", kQova, 0, false, true, {0, 0, 1920, 1080}};
    cab.sys.processes[kOther].image = c.image;
    // A box of the editor needs a handle of its own beside the form's. For "its box" the front is
    // 902 with the form at 901; for the form itself it is 901; with no form open the window in
    // front takes 901 whatever its class.
    const Hwnd front = c.has_form && std::string(c.window_class) != "QovaSettings" ? kSaveBox : kForm;
    if (c.has_form) cab.sys.windows[kForm] = {"QovaSettings", "Brambleton Settings", kOther, 0, false, true, {}};
    cab.sys.windows[front] = {c.window_class, "Brambleton Settings", kOther, 0, false, true, {}};
    const auto code = cab.Run([&](int wait) {
      if (wait == 20) cab.sys.active = kGame;
      if (wait == 100) cab.sys.active = front;
      if (wait == 3000) {
        // 2900 waits after the window came to the front, which gives the keeper several looks. A
        // stranger must have lost the front by then, and the editor must still have it.
        EXPECT_EQ(cab.sys.active, c.keeps_front ? front : kGame);
        cab.app.KeyDown(27);
      }
    });
    EXPECT_EQ(code, 0);
    // Compares two truths: the line must be there when the editor is recognised and absent when it
    // is not.
    EXPECT_EQ(cab.sys.Logged("focus: the cabinet's settings editor (process 66) is in front"), c.keeps_front);
  }
}

TEST(RunEndTest, TheGameGetsTheFrontBackOnceTheEditorHasLeftIt) {
  constexpr ProcessId kQova = 1, kEditor = 66, kUpdater = 67;
  constexpr Hwnd kForm = 901, kUpdaterWindow = 903;
  struct Case {
    const char* name;
    // 0 stands for no window in front, as Windows reports between two activations. None of the
    // values is the game, so each case needs the keeper to act.
    Hwnd front_after;  // what the system puts in front once the editor has gone
    bool editor_closes;
  } cases[] = {
      {"closed, nothing in front", 0, true},
      {"closed, the backdrop in front", 1, true},
      {"closed, another program in front", kUpdaterWindow, true},
      {"left open behind another program", kUpdaterWindow, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cabinet cab;
    cab.sys.processes[kQova].image = kFolder + "\\qova.exe";
    cab.sys.processes[kEditor].image = kFolder + "\\qova.exe";
    cab.sys.processes[kUpdater].image = "C:\\Program Files\\updater.exe";
    cab.sys.windows[cab.sys.main_window] = {"QovaMain", "Form1", kQova, 0, false, true, {0, 0, 1920, 1080}};
    cab.sys.windows[kForm] = {"QovaSettings", "Brambleton Settings", kEditor, 0, false, true, {}};
    cab.sys.windows[kUpdaterWindow] = {"Updater", "Update", kUpdater, 0, false, true, {}};
    int given_back_at = 0;
    const auto code = cab.Run([&](int wait) {
      if (wait == 20) cab.sys.active = kGame;
      if (wait == 100) cab.sys.active = kForm;
      if (wait == 3000) {
        EXPECT_EQ(cab.sys.active, kForm);
        if (c.editor_closes) cab.sys.windows.erase(kForm);
        // Set by hand, as the fake does not choose a new front window when one is erased. In the
        // last case the form stays open, and being behind another window must count as having left
        // the front.
        cab.sys.active = c.front_after;
      }
      if (wait > 3000 && !given_back_at && cab.sys.active == kGame) given_back_at = wait;
      if (wait == 6000) cab.app.KeyDown(27);
    });
    EXPECT_EQ(code, 0);
    ASSERT_GT(given_back_at, 0);
    // The front must come back within two looks of the editor leaving it.
    EXPECT_LE(given_back_at - 3000, 2 * FocusKeeper::kLookMs);
    const auto count = [&](const std::string& text) {
      return std::count_if(cab.sys.journal.begin(), cab.sys.journal.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("focus: the cabinet's settings editor (process 66) is in front"), 1) << "told once";
    EXPECT_EQ(count("focus: the settings editor has left the front"), 1) << "told once";
  }
}

TEST(RunEndTest, EveryBoxAtStartUpClosesItselfAndTheExitControlKeepsItsCode) {
  struct Case {
    const char* name;
    std::function<void(Cabinet&)> prepare;
    ExitCode code;
  } cases[] = {
      {"settings that cannot be used", [](Cabinet& t) { t.Config("junk\r\n"); }, ExitCode::kBadSettings},
      {"settings that cannot be read",
       [](Cabinet& t) { t.sys.unreadable_files.insert(fake::FakeSystem::Lower(kFolder + "\\qova.cfg")); },
       ExitCode::kBadSettings},
      {"no game", [](Cabinet& t) { t.sys.files.erase(fake::FakeSystem::Lower(kFolder + "\\brambleton.exe")); },
       ExitCode::kGameMissing},
      {"a bezel that is no picture", [](Cabinet& t) { t.sys.PutFile(kFolder + "\\bezel.jpg", "text"); },
       ExitCode::kStartUpFailed},
      {"settings another program holds", [](Cabinet& t) { t.sys.Hold(kFolder + "\\qova.cfg", 60000); },
       ExitCode::kFileInUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cabinet t;
    c.prepare(t);
    // Runs while a box is shown, as a key pressed at the cabinet would. The run is already ending
    // because of a failure, so Escape must not replace that failure's code with the 0 of an
    // orderly end.
    t.sys.on_box = [&] { t.app.KeyDown(27); };  // Escape while the box is up
    EXPECT_EQ(t.Run(), Code(c.code));
    // Exactly one box, with the start-up time limit. A second entry would mean the failure was
    // told twice, and an empty list that the box would wait for a person.
    EXPECT_EQ(t.sys.notice_seconds, std::vector<int>{App::kStartUpNoticeSeconds});
    EXPECT_TRUE(t.sys.Logged("asked to end again (the exit control) while the run ends")) << "Escape came";
    EXPECT_EQ(t.Unnamed(), std::vector<std::string>{});
    EXPECT_TRUE(t.TaskbarVisible());
    EXPECT_TRUE(t.sys.starts.empty());
  }
}

// The files qova reads at start, in each mode, as another program may hold them.
struct HeldFileCase {
  const char* name;
  const char* file;
  const char* arguments;
};
constexpr HeldFileCase kHeldFileCases[] = {
    {"qova.cfg", "\\qova.cfg", ""},
    {"HIScore.dat", "\\HIScore.dat", ""},
    {"qova.cfg in the editor", "\\qova.cfg", "-settings"},
};

// A virus scanner at boot holds a file unshared for a few seconds.
TEST(RunEndTest, AFileAnotherProgramHoldsAtStartIsReadOnceItIsFree) {
  for (const HeldFileCase& c : kHeldFileCases) {
    SCOPED_TRACE(c.name);
    Cabinet t;
    fixtures::ConfigLines cfg;
    // A value that the checks below can trace back to the file. Had start-up given up on the held
    // file and gone on with defaults, ExtraLives would not be expected to be 5.
    cfg.at(SettingsField::ExtraLives) = "5";
    t.Config(cfg.Bytes());
    t.sys.Hold(kFolder + c.file, 3000);
    const std::int64_t loaded_ms = t.sys.now_ms;
    // Load returns without ending the run or waiting inside the call; the loop looks at the file
    // again later. That keeps qova able to answer the end of the session in the meantime.
    ASSERT_FALSE(t.Ends([&] { t.app.Load(c.arguments); }));
    EXPECT_TRUE(t.TaskbarVisible()) << "nothing is done while the file is held";
    EXPECT_FALSE(t.sys.editor_shown);
    EXPECT_TRUE(t.sys.Logged(kFolder + c.file + " is in use by another program"));
    if (t.app.mode() == Mode::kEditor) {
      ASSERT_TRUE(t.RunUntil([&] { return t.sys.editor_shown; }));
    } else {
      ASSERT_TRUE(t.RunUntil([&] { return t.app.phase() == Phase::kAttached; }));
      EXPECT_GE(t.sys.starts.size(), 1u);
      EXPECT_EQ(t.mem().Get<std::int32_t>(cells::HighScore.address), 100) << "the table is loaded";
      // A damaged table would be set aside as HIScore.bad. A file that is merely held must not be
      // taken for a damaged one, or the scores would be lost from play.
      EXPECT_FALSE(t.sys.File(kFolder + "\\HIScore.bad")) << "nothing set aside";
    }
    // The file is free after 3000 ms. Going on earlier would mean it was not really read, and 5000
    // ms leaves room for the next look and the steps after it.
    EXPECT_GE(t.sys.now_ms - loaded_ms, 3000);
    EXPECT_LT(t.sys.now_ms - loaded_ms, 5000);
    EXPECT_EQ(t.app.settings().ExtraLives, 5) << "the file's settings";
    // Stops after the point, so any wait from 3.0 up to 3.9 seconds fits.
    EXPECT_TRUE(t.sys.Logged("waited 3.")) << "the wait is logged";
    EXPECT_EQ(t.Unnamed(), std::vector<std::string>{});
    EXPECT_TRUE(t.sys.messages.empty());
  }
}

TEST(RunEndTest, AFileHeldForGoodIsTheInUseFailureAfterTenSeconds) {
  for (const HeldFileCase& c : kHeldFileCases) {
    SCOPED_TRACE(c.name);
    Cabinet t;
    t.sys.Hold(kFolder + c.file, 10000000);
    const std::int64_t loaded_ms = t.sys.now_ms;
    std::int64_t box_ms = 0;
    // The time is taken when the box appears. After Run the clock would also include the time the
    // box stayed up and the rest of the end.
    t.sys.on_box = [&] { box_ms = t.sys.now_ms; };
    ASSERT_FALSE(t.Ends([&] { t.app.Load(c.arguments); }));
    EXPECT_EQ(t.sys.Run(t.app), Code(ExitCode::kFileInUse));
    EXPECT_GE(box_ms - loaded_ms, App::kHeldFileWaitMs);
    EXPECT_LT(box_ms - loaded_ms, App::kHeldFileWaitMs + 600) << "one look after the time is up";
    ASSERT_EQ(t.sys.messages.size(), 1u);
    const std::string& box = t.sys.messages[0].first;
    // Drops the leading backslash: "\\qova.cfg" becomes "qova.cfg", the form the message uses
    // after the full path.
    const std::string name = std::string(c.file).substr(1);
    EXPECT_NE(box.find(kFolder + c.file), std::string::npos) << box;
    EXPECT_NE(box.find(name + " is in use: another program holds it open"), std::string::npos) << box;
    // "Damaged" would send the owner off to repair a good file, when all that is needed is to
    // close the program that holds it.
    EXPECT_EQ(box.find("damaged"), std::string::npos) << box;
    EXPECT_TRUE(t.sys.Logged("failure: Could not read " + kFolder + c.file));
    // In the editor a person is at the screen, so its box has no time limit and stays until it is
    // answered. Both modes show one box.
    EXPECT_EQ(t.sys.notice_seconds.size(), t.app.mode() == Mode::kGame ? 1u : 0u) << "a cabinet's box closes itself";
    EXPECT_TRUE(t.sys.starts.empty());
    EXPECT_FALSE(t.sys.editor_shown);
    EXPECT_TRUE(t.TaskbarVisible());
    EXPECT_EQ(t.Scores(), kOldTable) << "the table stays as it was";
  }
}

// The wait for a held file must not hold up a shutdown. 2000 ms is well before the time limit, so
// the run is still waiting, with no game started and no failure shown.
TEST(RunEndTest, TheSessionEndingWhileAFileIsHeldEndsAtOnce) {
  Cabinet t;
  t.sys.Hold(kFolder + "\\qova.cfg", 10000000);
  const std::int64_t loaded_ms = t.sys.now_ms;
  ASSERT_FALSE(t.Ends([&] { t.app.Load(""); }));
  ASSERT_TRUE(t.RunUntil([&] { return t.sys.now_ms >= loaded_ms + 2000; }));
  EXPECT_TRUE(t.sys.EndSession(t.app));
  EXPECT_TRUE(t.sys.starts.empty());
  EXPECT_TRUE(t.sys.messages.empty());
  EXPECT_TRUE(t.TaskbarVisible());
  EXPECT_EQ(t.Scores(), kOldTable);
}

// An absent controller is worth telling but does not stop the cabinet: Load gives no exit code, so
// the run goes on once the box has closed.
TEST(RunEndTest, NoControllerIsToldInABoxThatClosesItself) {
  Cabinet cab;
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::JoyId) = " 1 ";
  cab.Config(cfg.Bytes());
  EXPECT_FALSE(cab.Load());
  ASSERT_EQ(cab.sys.messages.size(), 1u);
  EXPECT_EQ(cab.sys.messages[0].first, "No joystick attached.");
  EXPECT_EQ(cab.sys.notice_seconds, std::vector<int>{App::kStartUpNoticeSeconds});
}

}  // namespace
}  // namespace qova
