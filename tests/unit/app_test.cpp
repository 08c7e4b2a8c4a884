// Start-up, launch and wait loop against the fake system.
#include <gtest/gtest.h>

#include "control/app.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

using fake::FakeSystem;
using cabinet::EndsAfter;
using cabinet::kFolder;

// Shared set-up for the start-up tests: a cabinet folder holding the game but no qova.cfg and no
// free-play copy, plus a visible taskbar. A test that needs settings must call Config before Load.
// The taskbar is the window with handle 500, which TaskbarVisible and the checks on the fake's
// call log refer to by that number.
class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    // The game is longer than the 87416 bytes the free-play banner needs (offset 87404 plus 12),
    // so patching this image overwrites bytes in the middle and leaves the size at 90000.
    sys.PutFile(kFolder + "\\brambleton.exe", std::string(90000, 'g'));
    sys.windows[500] = {"Shell_TrayWnd", "", 9, 0, false, true, {0, 1040, 1920, 1080}};
  }
  void Config(const std::string& bytes) { sys.PutFile(kFolder + "\\qova.cfg", bytes); }
  // Runs the load handler; true when it ended the program.
  bool Load(std::string_view args) {
    return EndsAfter(sys, app, [&] { app.Load(args); }).has_value();
  }
  bool TaskbarVisible() { return sys.windows[500].visible; }

  // The system must be declared before the app: members are built in this order and the app takes
  // its platform from the system. They are destroyed in reverse, so the app never outlives the
  // system.
  FakeSystem sys;
  App app{sys.platform(), kFolder};
};

// The check for the game comes before the choice of mode takes effect, so both command lines end
// with the same code and one message, with no editor, no hidden taskbar and no free-play copy.
TEST(AppMissingGameTest, MissingGameIsReportedAndNothingElseHappens) {
  for (const char* args : {"", "-settings"}) {
    cabinet::FakeCabinet cab;
    FakeSystem& sys = cab.sys;
    // Empties the whole fake disk, so the game is gone along with anything else the cabinet was
    // set up with.
    sys.files.clear();
    EXPECT_EQ(cab.Load(args), Code(ExitCode::kGameMissing));
    ASSERT_EQ(sys.messages.size(), 1u);
    EXPECT_EQ(sys.messages[0].first, "Brambleton not found!");
    EXPECT_EQ(sys.messages[0].second, "Game Exe Missing!");
    EXPECT_FALSE(sys.editor_shown);
    EXPECT_TRUE(cab.TaskbarVisible());
    EXPECT_EQ(sys.File(kFolder + "\\brambletonfp.exe"), nullptr);
  }
}

// The file is still on the fake disk here and is merely marked hidden, yet start-up gives the same
// message as for a missing game. The fake's file sets are keyed by lower-cased path, hence Lower.
TEST_F(AppTest, HiddenGameFileCountsAsMissing) {
  sys.hidden_files.insert(FakeSystem::Lower(kFolder + "\\brambleton.exe"));
  EXPECT_TRUE(Load(""));
  EXPECT_EQ(sys.messages.at(0).first, "Brambleton not found!");
}

TEST_F(AppTest, FreePlayCopyIsPatchedOnceInEitherMode) {
  for (const char* args : {"-settings", ""}) {
    // The copy made in the first pass has to go, because a copy that already exists is left alone
    // and the second mode would then prove nothing.
    sys.files.erase(FakeSystem::Lower(kFolder + "\\brambletonfp.exe"));
    ASSERT_FALSE(Load(args));
    const std::string* copy = sys.File(kFolder + "\\brambletonfp.exe");
    ASSERT_NE(copy, nullptr);
    std::string expected(90000, 'g');
    // The banner is 4 + 2 + 4 + 2 = 12 characters and replaces exactly 12 bytes, 87404 to 87415,
    // so the rest of the image must match the game byte for byte.
    expected.replace(87404, 12, "FREE  PLAY  ");
    EXPECT_EQ(*copy, expected);
  }
}

// The copy is stored in capitals and read back in lower case, so this also shows that the name is
// matched without regard to case, as on Windows.
TEST_F(AppTest, ExistingFreePlayCopyIsLeftAlone) {
  sys.PutFile(kFolder + "\\BRAMBLETONFP.EXE", "anything");
  ASSERT_FALSE(Load(""));
  EXPECT_EQ(*sys.File(kFolder + "\\brambletonfp.exe"), "anything");
}

// A failed copy is fatal when free play is on, since that run would start the copy. With free play
// off the normal game is started instead, so the failure is just logged and the start timer is
// still armed.
TEST(FreePlayCopyTest, ACopyThatCannotBeMadeStopsOnlyARunThatNeedsIt) {
  struct Case {
    const char* args;
    const char* free_play;
    bool stops;
  } cases[] = {{"", "True", true}, {"", "False", false}};  // the editor: FailedCopyStillOpensTheEditor
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " free play " + c.free_play);
    cabinet::FakeCabinet cab;
    FakeSystem& sys = cab.sys;
    sys.files.erase(FakeSystem::Lower(kFolder + "\\brambletonfp.exe"));
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::FreePlay) = c.free_play;
    cab.Config(cfg.Bytes());
    // Set after the settings are in place and right before Load, so that the write that fails is
    // the one for the free-play copy.
    sys.writes_fail = true;
    const std::optional<int> code = cab.Load(c.args);
    // Reads as an implication: if the case stops the run, the taskbar must be visible. A run that
    // goes on is free to have hidden it.
    EXPECT_TRUE(cab.TaskbarVisible() || !c.stops);
    if (!c.stops) {
      EXPECT_FALSE(code);
      EXPECT_TRUE(sys.messages.empty());
      EXPECT_TRUE(sys.timers[TimerId::kStart]) << "the game runs";
      EXPECT_TRUE(sys.Logged("could not make the free-play copy (Could not write " + kFolder +
                             "\\BrambletonFP.exe: Access is denied.); free play is off, so the game runs"));
      continue;
    }
    EXPECT_EQ(code, Code(ExitCode::kStartUpFailed));
    ASSERT_EQ(sys.messages.size(), 1u);
    EXPECT_NE(sys.messages[0].first.find("BrambletonFP.exe"), std::string::npos);
    EXPECT_NE(sys.messages[0].first.find("Access is denied"), std::string::npos);
    EXPECT_TRUE(cab.TaskbarVisible());
  }
}

// The editor doesn't start the game, so the failed copy goes to the log with no message box and
// the editor still opens.
TEST_F(AppTest, FailedCopyStillOpensTheEditor) {
  sys.writes_fail = true;
  ASSERT_FALSE(Load("-settings"));
  EXPECT_TRUE(sys.editor_shown);
  EXPECT_TRUE(sys.messages.empty());
  EXPECT_TRUE(sys.Logged("failure: Could not write " + kFolder + "\\BrambletonFP.exe"));
  EXPECT_EQ(sys.File(kFolder + "\\brambletonfp.exe"), nullptr);
}

// The whole argument text must equal -settings once outer spaces are trimmed and case is ignored.
// A tab isn't trimmed, and an extra word or a shorter spelling selects the game.
TEST(ModeTest, OnlyTrimmedLowerCasedSettingsSelectsTheEditor) {
  struct Case {
    const char* args;
    Mode mode;
  } cases[] = {
      {"-settings", Mode::kEditor},  {"  -SETTINGS  ", Mode::kEditor}, {"-Settings", Mode::kEditor},
      {"", Mode::kGame},             {"-settings x", Mode::kGame},     {"/settings", Mode::kGame},
      {"\t-settings", Mode::kGame},  {"-setting", Mode::kGame},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseMode(c.args), c.mode) << '"' << c.args << '"';
}

TEST_F(AppTest, EditorModeLeavesTheDesktopAlone) {
  ASSERT_FALSE(Load(" -SETTINGS "));
  EXPECT_TRUE(sys.editor_shown);
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_FALSE(sys.timers[TimerId::kStart]);
  EXPECT_FALSE(sys.covers_screen);
}

TEST_F(AppTest, GameModeHidesTheTaskbarAndArmsTheStartTimer) {
  ASSERT_FALSE(Load(""));
  EXPECT_FALSE(TaskbarVisible());
  EXPECT_EQ(sys.windows[500].rect, (Rect{0, 1040, 1920, 1080})) << "hidden, not moved or resized";
  EXPECT_TRUE(sys.timers[TimerId::kStart]);
  EXPECT_TRUE(sys.raised);
  EXPECT_TRUE(sys.covers_screen);
}

// The window keeps its design size just when full screen is on and the rotation is neither 0 nor
// 180. An empty rotation therefore counts as sideways, while a quarter turn without full screen
// still covers the screen.
TEST_F(AppTest, SidewaysFullScreenKeepsTheDesignSize) {
  struct Case {
    const char* rotation;
    bool fullscreen;
    bool covers;
  } cases[] = {{"90", true, false}, {"270", true, false}, {"", true, false},   {"0", true, true},
               {"180", true, true}, {"90", false, true},  {"270", false, true}};
  for (const Case& c : cases) {
    SettingsRecord s;
    s.Rotation = c.rotation;
    s.Fullscreen = c.fullscreen;
    EXPECT_EQ(CoversScreen(s), c.covers) << c.rotation << " " << c.fullscreen;
  }
}

// Zoom and rotation are compared and pasted as text, not as numbers. Exactly "100" and "0" are
// left out as the game's own defaults; " 100" is a different text, so it is passed on with its
// blank, and an empty value gives a bare -zoom= or -rotate=.
TEST(CommandLineTest, OptionsFollowTheSettings) {
  struct Case {
    bool free_play;
    const char* zoom;
    const char* rotation;
    bool fullscreen;
    const char* line;
  } cases[] = {
      {false, "100", "0", false, "Brambleton.exe"},
      {true, "200", "270", true, "brambletonfp.exe -zoom=200 -rotate=270 -fullscreen"},
      {false, "33", "180", false, "Brambleton.exe -zoom=33 -rotate=180"},
      {false, "", "", false, "Brambleton.exe -zoom= -rotate="},
      {false, " 100", "0", false, "Brambleton.exe -zoom= 100"},
  };
  for (const Case& c : cases) {
    SettingsRecord s;
    s.FreePlay = c.free_play;
    s.Zoom = c.zoom;
    s.Rotation = c.rotation;
    s.Fullscreen = c.fullscreen;
    EXPECT_EQ(GameCommandLine(s), c.line);
    EXPECT_EQ(GameExecutablePath(s, kFolder), kFolder + (c.free_play ? "\\brambletonfp.exe" : "\\brambleton.exe"));
  }
}

// An image that ends before the banner is filled with zero bytes: 2 bytes of "MZ" plus 87402 zeros
// reach offset 87404, and 12 more make 87416. One of 87410 bytes ends inside the banner and grows
// by 6 to the same size.
TEST(FreePlayImageTest, ShortGameGrowsToHoldTheBanner) {
  std::string image = MakeFreePlayImage("MZ");
  ASSERT_EQ(image.size(), 87416u);
  EXPECT_EQ(image.substr(0, 2), "MZ");
  EXPECT_EQ(image.substr(2, 87402), std::string(87402, '\0'));
  EXPECT_EQ(image.substr(87404), "FREE  PLAY  ");
  EXPECT_EQ(MakeFreePlayImage(std::string(87410, 'x')).size(), 87416u);
}

// Adds a full run of the loop to the fixture. The hook notes the pump count at the moment the game
// starts, so a test can tell passes made while the game ran from those spent waiting for the start
// timer.
class LaunchTest : public AppTest {
 protected:
  LaunchTest() {
    sys.on_start = [this](ProcessId) { pumps_at_start = sys.pumps; };
  }
  // The loop from start-up to the end of the run; true when it ended.
  bool Run() {
    // Returning at all means the run ended; the result is kept in exit_code, whose initial -1
    // marks a run that hasn't finished.
    exit_code = sys.Run(app);
    return true;
  }
  int exit_code = -1;
  int pumps_at_start = -1;
};

TEST_F(LaunchTest, StartsTheGameByFullPathAndEndsWithIt) {
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::Zoom) = "33";
  cfg.at(SettingsField::Rotation) = "90";
  Config(cfg.Bytes());
  ASSERT_FALSE(Load(""));
  sys.game_lifetime_waits = 5;
  EXPECT_TRUE(Run());
  ASSERT_EQ(sys.starts.size(), 1u);
  EXPECT_EQ(sys.starts[0].executable, kFolder + "\\brambleton.exe");
  EXPECT_EQ(sys.starts[0].command_line, "Brambleton.exe -zoom=33 -rotate=90");
  EXPECT_EQ(sys.starts[0].directory, kFolder);
  // Subtracting the count at the start removes the passes of the half second before it, leaving
  // the 5 waits set by game_lifetime_waits.
  EXPECT_EQ(sys.pumps - pumps_at_start, 5) << "one pass of the loop after every 1 ms wait the game survived";
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(TaskbarVisible()) << "the taskbar comes back when the game ends by itself";
}

TEST_F(LaunchTest, TheStartTimerStartsTheGameHalfASecondAfterLoadAndThePollTimerWithIt) {
  ASSERT_FALSE(Load(""));
  ASSERT_TRUE(sys.timers[TimerId::kStart]);
  // Runs 499 passes of one millisecond each, after which nothing may have started; the single pass
  // below is the 500th and fires the timer.
  for (int ms = 1; ms < 500; ++ms) sys.Pass(app);
  EXPECT_TRUE(sys.starts.empty());
  sys.Pass(app);
  EXPECT_EQ(sys.starts.size(), 1u);
  EXPECT_FALSE(sys.timers[TimerId::kStart]);
  EXPECT_TRUE(sys.timers[TimerId::kWFExit]);
  EXPECT_EQ(app.phase(), Phase::kWaitingForWindow);
}

// The days around the first of April catch a range that is too wide, and 4 January catches day and
// month being swapped.
TEST(LaunchDateTest, SpinTimerOnlyOnTheFirstOfApril) {
  struct Case {
    Date date;
    bool spin;
  } cases[] = {{{2027, 4, 1}, true}, {{2027, 4, 2}, false}, {{2027, 3, 31}, false}, {{2027, 1, 4}, false}};
  for (const Case& c : cases) {
    cabinet::FakeCabinet cab;
    cab.sys.today = c.date;
    ASSERT_FALSE(cab.Load());
    // The spin timer is checked only once the game has started, so the loop has to get past the
    // start timer first.
    ASSERT_TRUE(cab.RunUntil([&] { return !cab.sys.starts.empty(); }));
    EXPECT_EQ(cab.sys.timers[TimerId::kSpin], c.spin) << c.date.month << "/" << c.date.day;
  }
}

// The run ends from inside the start timer's pass: the message closes by itself after 10 seconds,
// the taskbar is back, and the process wait is never entered because there is no process.
TEST_F(LaunchTest, GameThatCannotStartIsNamedAndTheRunEndsInOrder) {
  ASSERT_FALSE(Load(""));
  sys.start_fails = true;
  EXPECT_TRUE(Run());
  EXPECT_EQ(exit_code, Code(ExitCode::kGameNotStarted));
  ASSERT_EQ(sys.messages.size(), 1u);
  const std::string& text = sys.messages[0].first;
  EXPECT_NE(text.find("Could not start " + kFolder + "\\brambleton.exe: The system cannot find the file specified"),
            std::string::npos)
      << text;
  EXPECT_EQ(sys.notice_seconds, std::vector<int>{10}) << "the box closes itself";
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_EQ(sys.waits, 0) << "no wait on a game that never started";
  EXPECT_EQ(sys.pumps, 500) << "the start timer's half second, and no pass after it";
  EXPECT_TRUE(sys.Logged("failure: Could not start " + kFolder + "\\brambleton.exe"));
  EXPECT_TRUE(sys.Logged("end: the game could not be started"));
}

// ---- qova.cfg before anything is done with it

TEST_F(AppTest, MissingSettingsRunTheGameOnTheEditorsDefaults) {
  // The fixture writes no qova.cfg, so Load finds none. That is logged but isn't a settings
  // problem, and the game goes ahead.
  ASSERT_FALSE(Load(""));
  EXPECT_EQ(app.settings(), DefaultSettings());
  EXPECT_TRUE(app.settings_problems().empty());
  EXPECT_TRUE(sys.Logged("no " + kFolder + "\\qova.cfg"));
  EXPECT_TRUE(sys.timers[TimerId::kStart]);
  EXPECT_TRUE(sys.messages.empty());
}

// A folder of that name also leads to the defaults, but the log must tell it apart from a file
// that is simply absent.
TEST_F(AppTest, AFolderWhereTheSettingsShouldBeIsNamedAsSuch) {
  sys.folders.insert(FakeSystem::Lower(kFolder + "\\qova.cfg"));
  ASSERT_FALSE(Load(""));
  EXPECT_EQ(app.settings(), DefaultSettings());
  EXPECT_TRUE(sys.Logged(kFolder + "\\qova.cfg is a folder, not a file: the game runs on the editor's defaults"));
  EXPECT_FALSE(sys.Logged("no " + kFolder + "\\qova.cfg"));
  EXPECT_TRUE(sys.timers[TimerId::kStart]);
}

// Unlike the game, the editor gets an empty record here rather than DefaultSettings when there is
// no file.
TEST_F(AppTest, MissingSettingsOpenTheEditorOnTheZeroStateAsAlways) {
  ASSERT_FALSE(Load("-settings"));
  EXPECT_EQ(app.settings(), SettingsRecord{});
  EXPECT_TRUE(sys.editor_shown);
}

// Gives a settings file that stops after the given number of lines, the rest of the 32 missing.
std::string CutAfter(int lines) {
  fixtures::ConfigLines cfg;
  cfg.lines.resize(static_cast<std::size_t>(lines));
  return cfg.Bytes();
}

std::string WithLine(SettingsField field, const std::string& text) {
  fixtures::ConfigLines cfg;
  cfg.at(field) = text;
  return cfg.Bytes();
}

// Bad settings end a game run before it changes anything, and the message names the first bad line
// or range. A zoom of "100 -fullscreen" is refused because zoom is pasted into the command line as
// it stands and would add an option of its own.
TEST_F(AppTest, SettingsThatCannotBeUsedStopTheGameBeforeAnythingIsDone) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* line;  // what the message names
  } cases[] = {
      {"empty", "", "lines 1 to 32"},
      {"cut after 3 lines", CutAfter(3), "lines 4 to 32"},
      {"cut after 31 lines", CutAfter(31), "line 32"},
      {"random bytes", std::string("\x8f\x01zq\xff\r\n\x13\x37", 8) + std::string(4000, '\xa7'), "line 1,"},
      {"key out of range", WithLine(SettingsField::KeyExit, "300"), "line 11, KeyExit"},
      {"lives out of range", WithLine(SettingsField::ExtraLives, " 0 "), "line 31, ExtraLives"},
      {"zoom that would split the command line", WithLine(SettingsField::Zoom, "100 -fullscreen"), "line 25, Zoom"},
      {"a 100000-character zoom", WithLine(SettingsField::Zoom, std::string(100000, '5')), "line 25, Zoom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own system and app, so messages, log lines and timers from an earlier
    // case can't satisfy or spoil the checks.
    FakeSystem fresh;
    fresh.PutFile(kFolder + "\\brambleton.exe", std::string(90000, 'g'));
    fresh.windows[500] = {"Shell_TrayWnd", "", 9, 0, false, true, {0, 1040, 1920, 1080}};
    fresh.PutFile(kFolder + "\\qova.cfg", c.bytes);
    App fresh_app{fresh.platform(), kFolder};
    EXPECT_EQ(EndsAfter(fresh, fresh_app, [&] { fresh_app.Load(""); }), Code(ExitCode::kBadSettings));
    ASSERT_EQ(fresh.messages.size(), 1u);
    const std::string& text = fresh.messages[0].first;
    EXPECT_NE(text.find(kFolder + "\\qova.cfg"), std::string::npos) << text;
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_NE(text.find("Settings.exe"), std::string::npos) << text;
    // Nothing was done: no taskbar hidden, no file written, no timer armed.
    for (const std::string& call : fresh.log) {
      // Searching backwards from position 0 can match only at the start, so this tests that no
      // call begins with the prefix. 500 is the taskbar's handle.
      EXPECT_EQ(call.rfind("SetPos 500", 0), std::string::npos) << call;
      EXPECT_EQ(call.rfind("WriteAtomic", 0), std::string::npos) << call;
    }
    EXPECT_FALSE(fresh.timers[TimerId::kStart]);
    EXPECT_EQ(*fresh.File(kFolder + "\\qova.cfg"), c.bytes);
    EXPECT_TRUE(fresh.Logged("cannot be used"));
  }
}

TEST_F(AppTest, TheEditorOpensSettingsThatCannotBeUsedWithDefaultsForTheBadLines) {
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::KeyJ) = "65";
  cfg.at(SettingsField::KeyL) = "Left";
  cfg.lines.resize(30);
  Config(cfg.Bytes());
  ASSERT_FALSE(Load("-settings"));
  EXPECT_TRUE(sys.editor_shown);
  EXPECT_TRUE(sys.messages.empty());
  std::vector<int> lines;
  for (const SettingsProblem& p : app.settings_problems()) lines.push_back(p.line);
  EXPECT_EQ(lines, (std::vector<int>{9, 31, 32}));
  EXPECT_EQ(app.settings().KeyJ, 65);
  EXPECT_EQ(app.settings().KeyL, DefaultSettings().KeyL);
  EXPECT_EQ(app.settings().ExtraLives, DefaultSettings().ExtraLives);
}

// The bytes are good, so the failed read is the sole fault. A file that exists but can't be read
// stops the run; it isn't treated like a missing one, which would quietly start the game on
// defaults.
TEST_F(AppTest, SettingsThatAreThereButCannotBeReadStopTheGame) {
  Config(fixtures::ConfigLines{}.Bytes());
  sys.unreadable_files.insert(FakeSystem::Lower(kFolder + "\\qova.cfg"));
  EXPECT_TRUE(Load(""));
  ASSERT_EQ(sys.messages.size(), 1u);
  EXPECT_NE(sys.messages[0].first.find("Could not read " + kFolder + "\\qova.cfg"), std::string::npos);
  EXPECT_TRUE(TaskbarVisible());
  EXPECT_FALSE(sys.timers[TimerId::kStart]);
}

}  // namespace
}  // namespace qova
