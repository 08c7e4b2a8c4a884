// Taking over the game's window: geometry and decisions, then the whole
// attachment and shutdown against the fake system.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/app.h"
#include "control/attach.h"
#include "control/display_watch.h"
#include "gamemem/game_map.h"
#include "gamemem/high_scores.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

using cabinet::FakeCabinet;
using cabinet::kFolder;
using cabinet::kGame;
using cabinet::kTaskbar;

// The tests first check the window geometry as plain functions with tables of screens, rotations
// and expected results. They then drive the app through a GameCabinet, which stores a config,
// starts the app on the fake system and runs its loop until the game is attached. What happened is
// read back from the fake's windows, sent keys, log, files and the game's memory cells. Files,
// processes and start hooks have to be in place before Start, because start-up consumes them.
// Tests of the shutdown clear the recorded keys and log after Start, so that they compare only
// what Escape caused.
SettingsRecord Settings(const char* rotation, bool fullscreen, float bezel_zoom = 1.0f) {
  SettingsRecord s;
  s.Rotation = rotation;
  s.Fullscreen = fullscreen;
  s.BezelZoom = bezel_zoom;
  return s;
}

// With a bezel both rows rescale, sideways in a window as well as upright on a tall screen.
// Without one it takes full screen, a screen at least as wide as it is high, and a rotation that
// is not 90 or 270. The 1000 x 1000 row pins the border: a square screen is not treated as a tall
// one.
TEST(RescaleTest, DecisionFollowsBezelScreenAndRotation) {
  struct Case {
    ScreenSize screen;
    const char* rotation;
    bool fullscreen;
    bool bezel;
    bool rescale;
  } cases[] = {
      {{1920, 1080}, "0", true, false, true},    {{1920, 1080}, "180", true, false, true},
      {{1920, 1080}, "90", true, false, false},  {{1920, 1080}, "270", true, false, false},
      {{1920, 1080}, "0", false, false, false},  {{1920, 1080}, "90", false, true, true},
      {{1080, 1920}, "0", true, false, false},   {{1080, 1920}, "0", true, true, true},
      {{1000, 1000}, "", true, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShouldRescale(c.bezel, c.screen, Settings(c.rotation, c.fullscreen)), c.rescale)
        << c.screen.width << "x" << c.screen.height << " " << c.rotation << " " << c.fullscreen << " " << c.bezel;
}

// The comparisons are exact, so the expected values are built from float operands in the order the
// function must use. A calculation in double, or the same factors in another order, could differ
// in the last bit and fail here.
TEST(RescaleTest, ScaleIsComputedInSinglePrecision) {
  EXPECT_EQ(RescaleFactor(false, {1920, 1080}, Settings("0", true)), 1080.0f / 648.0f);
  // Sideways, the screen's height is divided by the window's width of 488 instead of its height of
  // 648, and the zoom is stretched by 4/3: 1080 / 488 is about 2.213, times 0.667 gives about
  // 1.475.
  EXPECT_EQ(RescaleFactor(true, {1920, 1080}, Settings("90", false, 0.5f)), 1080.0f / 488.0f * (0.5f / 3.0f * 4.0f));
  EXPECT_EQ(RescaleFactor(true, {1920, 1080}, Settings("0", false, 0.5f)), 1080.0f / 648.0f * 0.5f);
  // Full screen ignores the bezel zoom for the game.
  EXPECT_EQ(RescaleFactor(true, {1920, 1080}, Settings("0", true, 0.5f)), 1080.0f / 648.0f);
  // 3e38 still fits a float, but times 4/3 it passes the largest one, about 3.4e38. The factor
  // comes back not finite instead of being clamped, so a caller has to check it before using it as
  // a scale.
  EXPECT_FALSE(std::isfinite(RescaleFactor(true, {1920, 1080}, Settings("90", false, 3e38f))));
}

// In a window the game is centred both ways: (1920 - 488) / 2 = 716 and (1080 - 648) / 2 = 216. In
// upright full screen only x is centred and y is fixed at -16, whatever the screen's height. No
// value means the window must not be moved, which is the answer for full screen at 90 and 270.
TEST(PlaceTest, CentredTopEdgeOrLeftAlone) {
  Rect window{0, 0, 488, 648};
  struct Case {
    ScreenSize screen;
    const char* rotation;
    bool fullscreen;
    std::optional<Point> place;
  } cases[] = {
      {{1920, 1080}, "0", false, Point{716, 216}},   {{1920, 1080}, "90", false, Point{716, 216}},
      {{1920, 1080}, "0", true, Point{716, -16}},    {{1920, 1080}, "180", true, Point{716, -16}},
      {{1920, 1080}, "90", true, std::nullopt},      {{1920, 1080}, "270", true, std::nullopt},
      {{1080, 1920}, "0", true, Point{296, -16}},    {{1920, 1080}, "", true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameWindowPlace(c.screen, window, Settings(c.rotation, c.fullscreen)), c.place)
        << c.rotation << " " << c.fullscreen;
}

TEST(PlaceTest, HalvesGoToTheEvenNeighbour) {
  // Ties go to the even integer on both sides of zero, so -1.5 gives -2 and -0.5 gives 0. The
  // usual rounding away from zero would put 716.5 at 717, one pixel off the place expected below.
  // The 716.4 entry shows that values that are no tie still go to the nearest.
  for (auto [value, rounded] : {std::pair{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {716.4, 716}})
    EXPECT_EQ(RoundHalfEven(value), rounded) << value;
  // (1920 - 487) / 2 = 716.5 goes to 716; (1080 - 645) / 2 = 217.5 goes to 218.
  EXPECT_EQ(GameWindowPlace({1920, 1080}, {0, 0, 487, 645}, Settings("0", false)), (Point{716, 218}));
}

// The four quarter turns pair up as 0 with 128 and 64 with 192. This is no plain addition of 128:
// 5 and 255 are no quarter turns and give 0, where adding would give 133 and 127.
TEST(RotationTest, SecondPlayerIsHalfATurnAway) {
  for (auto [first, second] : {std::pair{0, 128}, {128, 0}, {64, 192}, {192, 64}, {5, 0}, {255, 0}})
    EXPECT_EQ(SecondPlayerRotation(static_cast<std::uint8_t>(first)), second) << first;
}

// A started game with a framed window of 488 x 648 and every cell mapped.
struct GameCabinet : FakeCabinet {
  // The window's edges give 498 - 10 = 488 by 658 - 10 = 648. The hook maps the whole table range,
  // so that the cells can be read and written, and sets a rotation of 64, from which the second
  // player's 192 is derived. A test that assigns on_game_start replaces this hook and has to do
  // the mapping itself.
  GameCabinet() {
    window = {10, 10, 498, 658};
    on_game_start = [](fake::FakeMemory& memory) {
      memory.Map(kTableFirst, kTableEnd - kTableFirst);
      memory.Set<std::uint8_t>(cells::ScreenRotation.address, 64);
    };
  }
  // Start-up with these settings, and the loop until the game is attached.
  void Start(const std::string& config_lines) {
    Config(config_lines);
    // The result is dropped here, since some tests expect no attachment. A test that depends on
    // the game being attached asserts it after Start.
    StartAndAttach();
  }
  // Only builds the file's bytes; nothing is stored until Start passes them on. The values go in
  // as text just as given, so " 4 " keeps its blanks and tests the parsing too. This overload
  // would hide the one of FakeCabinet that stores the file, hence the using-declaration after it.
  static std::string Config(const char* rotation, const char* fullscreen, const char* lives) {
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Rotation) = rotation;
    cfg.at(SettingsField::Fullscreen) = fullscreen;
    cfg.at(SettingsField::ExtraLives) = lives;
    return cfg.Bytes();
  }
  using FakeCabinet::Config;
};

// Deriving from the cabinet lets the tests use sys, app and mem() directly. A cabinet serves one
// run, so tests that loop over cases build a GameCabinet for each.
class AttachTest : public ::testing::Test, protected GameCabinet {};

TEST_F(AttachTest, FullScreenUprightRescalesStripsAndPlaces) {
  Start(Config("0", "True", " 4 "));
  ASSERT_EQ(app.game().GameHwnd(), kGame);
  EXPECT_EQ(mem().Get<float>(cells::DisplayScale.address), 1080.0f / 648.0f);
  // The flag is true for a release. By the Windows key codes this is left Alt and Z pressed
  // together and let go in the same order, then a tap of the digit 2.
  std::vector<std::pair<int, bool>> keys = {{0xA4, false}, {0x5A, false}, {0xA4, true},
                                            {0x5A, true},  {0x32, false}, {0x32, true}};
  EXPECT_EQ(sys.sent, keys);
  // The window is measured once the game has had time to take its new
  // scale, by a later tick: the attachment itself does not wait.
  const std::int64_t scaled_ms = sys.now_ms;
  EXPECT_EQ(sys.windows[kGame].rect, window) << "not measured before the game took its scale";
  ASSERT_TRUE(RunUntil([&] { return sys.windows[kGame].rect != window; }));
  EXPECT_GE(sys.now_ms - scaled_ms, DisplayWatch::kScaleToMoveMs);
  const auto& w = sys.windows[kGame];
  // The visible bit is all that remains of the style, so the frame bits have been taken off.
  EXPECT_EQ(w.style, kWsVisible);
  EXPECT_FALSE(w.has_menu);
  // The window keeps its size while it moves: 716 + 488 = 1204 and -16 + 648 = 632.
  EXPECT_EQ(w.rect, (Rect{716, -16, 1204, 632}));
  // The pointer is parked just past the last column, 1919, in the top row.
  EXPECT_EQ(sys.cursor, (std::pair{1920, 0}));
  EXPECT_EQ(mem().Get<std::int16_t>(cells::LivesSetting.address), 4);
  EXPECT_EQ(app.game().cocktail().Player1Rotation, 64);
  EXPECT_EQ(app.game().cocktail().Player2Rotation, 192);
}

// What the attachment could not do is named in the log with the system's
// reason and what it means for the run, and the run goes on.
TEST(AttachFailureTest, EachCallThatFailsIsNamedWithItsReason) {
  // Each row switches off one ability of the fake system: opens decides whether the process can be
  // opened, places whether the window accepts changes. A row may expect several log lines, because
  // one refusing window fails at separate steps and each is reported by itself.
  const struct {
    const char* name;
    const char* fullscreen;
    bool opens;
    bool places;
    std::vector<std::string> logged;
  } cases[] = {
      {"the game's process cannot be opened", "False", false, true,
       {"failure: could not open the game's process 100 to read and write its memory (Access is denied.): for this "
        "run the game gets no table from HIScore.dat, no movement from the controls and no free play, and its "
        "scores are not saved"}},
      {"the window refuses to be placed", "False", true, false,
       {"failure: could not take the frame off the game's window (SetWindowLong: Access is denied.); it keeps its "
        "frame",
        "failure: could not take the menu off the game's window (SetMenu: Access is denied.); it keeps its menu bar",
        "failure: could not place the game's window (SetWindowPos: Access is denied.); it stays where the game put "
        "it"}},
      {"the window refuses to come to the top for its rescale", "True", true, false,
       {"failure: could not bring the game's window to the top (SetWindowPos: Access is denied.); the keys that "
        "rescale it may miss it"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameCabinet cab;
    // Seven lines make a valid table, so the file is one the app would accept and load. A file
    // that is no table would be set aside, and the check at the end would prove nothing.
    const std::string table = " 100 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 2 \r\n";
    cab.sys.PutFile(kFolder + kHighScoreFile, table);
    // The refusals are set inside the hook because the game's process does not exist before the
    // start. This hook takes the place of the constructor's, so it maps the table again.
    cab.on_game_start = [&](fake::FakeMemory& memory) {
      memory.Map(kTableFirst, kTableEnd - kTableFirst);
      cab.sys.processes[cab.game].openable = c.opens;
      if (!c.places) cab.sys.placing_fails.insert(kGame);
    };
    cab.Start(GameCabinet::Config("0", c.fullscreen, " 4 "));
    // A refusal does not hold back the phase: the app counts as attached even when it could not
    // open the process.
    ASSERT_EQ(cab.app.phase(), Phase::kAttached);
    for (const std::string& line : c.logged) EXPECT_TRUE(cab.sys.Logged(line)) << line;
    cab.app.KeyDown(27);
    EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly)) << "the run went on, and ends in order";
    // The bytes must be the same in each row. Without access to the memory there is no table to
    // save, and with access the table that was loaded has to come out as it went in.
    EXPECT_EQ(*cab.sys.File(kFolder + kHighScoreFile), table) << "nothing saved that was not read";
  }
}

// The frame still goes, as the style shows, but no rescale keys are sent and the rectangle stays
// where the game put it.
TEST_F(AttachTest, SidewaysFullScreenNeitherRescalesNorMoves) {
  Start(Config("90", "True", " 2 "));
  ASSERT_EQ(app.game().GameHwnd(), kGame);
  EXPECT_TRUE(sys.sent.empty());
  EXPECT_EQ(sys.windows[kGame].style, kWsVisible);
  EXPECT_EQ(sys.windows[kGame].rect, (Rect{10, 10, 498, 658}));
  EXPECT_EQ(mem().Get<std::int16_t>(cells::LivesSetting.address), 0) << "lives 2 leaves the game's setting";
}

TEST_F(AttachTest, WindowOfAnotherProgramIsNeverTouched) {
  sys.processes[42].image = "C:\\elsewhere\\brambleton.exe";
  // The cell is mapped so that a stray write would land and be seen as a value other than 0,
  // instead of failing unnoticed.
  sys.processes[42].memory.Map(cells::LivesSetting.address, 2);
  // This window has the same title as the game's, so the title alone would match it. Only the
  // image path of its process tells the two apart.
  sys.windows[100] = {"RAROD Test Shell", "other", 42, 0x14CF0000, true, true, {0, 0, 100, 100}};
  Start(Config("0", "True", " 4 "));
  EXPECT_EQ(app.game().GameHwnd(), kGame);
  EXPECT_EQ(sys.windows[100].style, 0x14CF0000);
  EXPECT_EQ(sys.processes[42].memory.Get<std::int16_t>(cells::LivesSetting.address), 0);
}

TEST_F(AttachTest, GameHandedOverToAChildRunningTheGameIsAttached) {
  sys.processes[42].image = kFolder + "\\BRAMBLETONFP.EXE";
  sys.processes[42].memory.Map(cells::LivesSetting.address, 2);
  // The started process owns no window here; the window that appears belongs to process 42. The
  // app therefore has to find the game by the image behind the window and not by the pid it
  // started, and must write the lives to that process's memory.
  sys.on_start = [this](ProcessId pid) {
    game = pid;
    sys.windows[kGame] = {"RAROD Test Shell", "Brambleton", 42, 0x14CF0000, true, true, {10, 10, 498, 658}};
  };
  Start(Config("0", "False", " 5 "));
  EXPECT_EQ(app.game().GameHwnd(), kGame);
  EXPECT_EQ(sys.processes[42].memory.Get<std::int16_t>(cells::LivesSetting.address), 5);
}

// The hook records the pid but creates no window. The handle then stays 0 and GameMem() null, so
// code that uses either has to check first.
TEST_F(AttachTest, NoWindowMeansNoAttachment) {
  sys.on_start = [this](ProcessId pid) { game = pid; };
  Start(Config("0", "True", " 4 "));
  EXPECT_EQ(app.game().GameHwnd(), 0u);
  EXPECT_EQ(app.game().GameMem(), nullptr);
  EXPECT_TRUE(sys.sent.empty());
}

// A HIScore.dat that is no table: the game keeps its own, the log says why,
// the file is kept aside, and the orderly end saves the game's real table.
TEST(AttachWithBadScoresTest, AFileThatIsNoTableIsSetAsideAndTheGameKeepsItsOwn) {
  GameCabinet run;
  // The 12 bytes hold one line break, with a last byte after it, which makes the 2 lines the log
  // speaks of.
  const std::string garbage = std::string("\x01\x02garbage\r\n\xff", 12);
  run.sys.PutFile(kFolder + "\\HIScore.dat", garbage);
  // The constructor's hook is copied into the capture before the assignment replaces it, so the
  // mapping is still done. The score of 8000 is then in memory before the app could load a table
  // over it.
  run.on_game_start = [start = run.on_game_start](fake::FakeMemory& memory) {
    start(memory);
    memory.Set<std::int32_t>(cells::HighScore.address, 8000);
  };
  run.Start(GameCabinet::Config("0", "False", " 3 "));
  EXPECT_EQ(run.mem().Get<std::int32_t>(cells::HighScore.address), 8000) << "the game's own top score";
  EXPECT_EQ(*run.sys.File(kFolder + "\\HIScore.bad"), garbage);
  EXPECT_TRUE(run.sys.Logged("HIScore.dat is not a high-score table (it has 2 lines, not 7)"));

  EXPECT_TRUE(run.Ends([&] { run.app.KeyDown(27); }));
  const std::string saved = *run.sys.File(kFolder + "\\HIScore.dat");
  EXPECT_EQ(saved.substr(0, 8), " 8000 \r\n");
  EXPECT_TRUE(ReadScoreFile(saved).has_value()) << saved;
}

TEST_F(AttachTest, EscapeSavesThenClosesTheGameAndRestoresTheTaskbar) {
  Start(Config("0", "False", " 3 "));
  // Set after the attachment, so the 12000 can reach the file only if the table is read from
  // memory at the end.
  mem().Set<std::int32_t>(cells::HighScore.address, 12000);
  mem().Set<std::int16_t>(cells::Credits.address, 3);
  sys.sent.clear();
  sys.log.clear();
  EXPECT_TRUE(Ends([&] { app.KeyDown(27); }));
  const std::string* saved = sys.File(kFolder + "\\HIScore.dat");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->substr(0, 9), " 12000 \r\n");
  std::vector<std::pair<int, bool>> keys = {{0x12, false}, {0x73, false}, {0x12, true}, {0x73, true}};
  EXPECT_EQ(sys.sent, keys);
  EXPECT_EQ(sys.active, kGame) << "the game gets the focus before Alt+F4";
  EXPECT_TRUE(sys.windows[kTaskbar].visible);
  // The scores must be on disk before Alt goes down (18 is 0x12), because the game's memory goes
  // with its process. A write missing from the log would give the end position and fail as well.
  EXPECT_LT(std::find(sys.log.begin(), sys.log.end(), "WriteAtomic " + kFolder + "\\HIScore.dat") - sys.log.begin(),
            std::find(sys.log.begin(), sys.log.end(), "down 18") - sys.log.begin());
}

TEST_F(AttachTest, EscapeNeverLeavesTheGameRunning) {
  struct Case {
    const char* name;
    bool refuses_focus, keys_lost;
    bool keys_sent, close_command;
  } cases[] = {
      {"Alt+F4 closes it", false, false, true, false},
      {"no focus: no keys for another window, the close command instead", true, false, false, true},
      {"Alt let go on the way: the close command after the keys", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameCabinet run;
    run.Start(Config("0", "False", " 3 "));
    ASSERT_EQ(run.app.game().GameHwnd(), kGame);
    // The refusals begin after the attachment, so that only the shutdown meets them.
    run.sys.activation_refused = c.refuses_focus;
    run.sys.alt_f4_lost = c.keys_lost;
    run.sys.sent.clear();
    run.sys.log.clear();
    EXPECT_TRUE(run.Ends([&] { run.app.KeyDown(27); }));
    // The game is closed exactly once, also in the row where both the keys and the close command
    // are sent.
    EXPECT_EQ(run.sys.closed, std::vector<Hwnd>{kGame});
    EXPECT_EQ(!run.sys.sent.empty(), c.keys_sent);
    const auto& log = run.sys.log;
    EXPECT_EQ(std::find(log.begin(), log.end(), "PostClose " + std::to_string(kGame)) != log.end(), c.close_command);
    EXPECT_TRUE(run.sys.windows[kTaskbar].visible);
  }
}

TEST_F(AttachTest, OtherKeysOnTheMainWindowDoNothing) {
  Start(Config("0", "False", " 3 "));
  ASSERT_EQ(app.game().GameHwnd(), kGame);
  sys.sent.clear();
  sys.log.clear();
  // Enter, Space, F4, Shift, Ctrl and Alt. F4 and Alt are the keys the app itself sends to close
  // the game, yet pressed on its own window they end nothing.
  for (int vk : {13, 32, 0x73, 16, 17, 18}) EXPECT_FALSE(Ends([&] { app.KeyDown(vk); })) << vk;
  // Reading the front of the log is harmless when it is empty, because the message is evaluated
  // only if the check fails.
  EXPECT_TRUE(sys.log.empty()) << "no key, window or file touched: " << sys.log.front();
  EXPECT_TRUE(sys.closed.empty());
  EXPECT_EQ(sys.File(kFolder + "\\HIScore.dat"), nullptr);
  EXPECT_EQ(sys.windows.count(kGame), 1u) << "the game plays on";

  // Escape, by contrast, ends it.
  EXPECT_TRUE(Ends([&] { app.KeyDown(27); }));
  EXPECT_EQ(sys.closed, std::vector<Hwnd>{kGame});
}

TEST_F(AttachTest, EscapeWithoutAGameSendsNothingAndKeepsTheScores) {
  sys.on_start = [this](ProcessId pid) { game = pid; };
  // The content is no table. With a game attached it would be set aside, so finding it unchanged
  // shows that without a game the file is neither moved nor saved over.
  sys.PutFile(kFolder + "\\HIScore.dat", "keep");
  Start(Config("0", "False", " 3 "));
  EXPECT_TRUE(Ends([&] { app.KeyDown(27); }));
  EXPECT_TRUE(sys.sent.empty());
  EXPECT_EQ(*sys.File(kFolder + "\\HIScore.dat"), "keep");
  EXPECT_TRUE(sys.windows[kTaskbar].visible);
}

}  // namespace
}  // namespace qova
