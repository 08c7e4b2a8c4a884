// The poll cycle and the April-first spin: the key decisions as tables, then
// whole ticks against the fake system with the game's cells in its memory.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "bridge/poll.h"
#include "control/app.h"
#include "gamemem/game_map.h"
#include "gamemem/high_scores.h"
#include "tests/common/default_config.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {

void PrintTo(const KeyEvent& e, std::ostream* os) { *os << (e.release ? "up " : "down ") << e.vk; }

namespace {

using fake::FakeSystem;
using cabinet::EndsAfter;

constexpr int kEsc = 27, kQ = 81, kW = 87, kX = 88, kZ = 90, kSpace = 32;
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

// The editor's default bindings.
SettingsRecord DefaultKeys() { return DefaultSettings(); }

KeyStates Keys(std::initializer_list<int> down) {
  KeyStates k;
  for (int vk : down) k.set(static_cast<std::size_t>(vk));
  return k;
}

std::vector<KeyEvent> Events(const KeyStep& step) { return {step.Events().begin(), step.Events().end()}; }

// The keyboard is read for these keys alone, so a key line left out would be
// a key that never works, and any other line's number a key read for nothing.
TEST(PollKeysTest, TheKeysReadAreEveryKeyLinesKeyAndEscape) {
  fixtures::ConfigLines file;
  KeyStates expected = Keys({kEsc});
  int vk = 100;
  for (SettingsField field : kSettingsFields)
    if (NameOf(field).starts_with("Key")) {
      file.at(field) = std::to_string(vk);
      expected.set(static_cast<std::size_t>(vk++));
    }
  ASSERT_EQ(vk, 100 + 19);  // every player's keys, the exits and the service key
  const SettingsRecord settings = ParseSettings(file.Bytes());
  EXPECT_EQ(KeysTheTickReads(settings), expected);
  // No key (0) is no key read.
  EXPECT_EQ(KeysTheTickReads(SettingsRecord{}), Keys({kEsc}));
}

TEST(PollKeysTest, ExitKeyOrKeyPair) {
  struct Case {
    bool keys_and;
    int exit, exit2;
    std::initializer_list<int> held;
    bool exits;
  } cases[] = {
      {false, kEsc, 0, {kEsc}, true},
      {false, kEsc, kQ, {kEsc}, true},
      {false, kEsc, kQ, {kQ}, false},           // the second key plays no part alone
      {false, 0, kQ, {0, kQ, kEsc}, false},     // no exit key: the keyboard cannot end the run
      {true, kEsc, kQ, {kEsc, kQ}, true},
      {true, kEsc, kQ, {kEsc}, false},
      {true, kEsc, kQ, {kQ}, false},
      {true, kEsc, 0, {kEsc, 0}, false},        // a pair with one key unset never exits
      {true, 0, kQ, {0, kQ}, false},
  };
  for (const Case& c : cases) {
    SettingsRecord s = DefaultKeys();
    s.ExitKeysAnd = c.keys_and;
    s.KeyExit = c.exit;
    s.KeyExit2 = c.exit2;
    s.KeyC1 = kZ;  // a coin stream that would show if the tick went on
    s.KeyC2 = kZ;
    KeyStates held = Keys(c.held);
    held.set(kLeft);
    KeyStep step = PollKeys(s, held, true);
    EXPECT_EQ(step.exit, c.exits) << c.keys_and << " " << c.exit << " " << c.exit2;
    if (step.exit) {
      EXPECT_TRUE(Events(step).empty());
      EXPECT_FALSE(step.write_mask);
    } else {
      EXPECT_EQ(step.mask, input_bit::kLeft);
    }
  }
}

// What the controls want of the game's keys on one tick, as levels: the
// synthetic keys send only the changes.
TEST(PollKeysTest, CoinAndStartLevels) {
  const KeyEvent c_down{67, false}, c_up{67, true}, one_down{49, false}, one_up{49, true}, two_down{50, false},
      two_up{50, true};
  struct Case {
    int c1, c2, s1, s2;
    std::initializer_list<int> held;
    std::vector<KeyEvent> wanted;
  } cases[] = {
      {67, 67, 49, 50, {67, 49, 50}, {c_up, one_up, two_up}},  // bound to the game's own keys: never by qova
      {kQ, 0, 49, 50, {}, {c_up, one_up, two_up}},
      {kQ, 0, 49, 50, {kQ}, {c_down, one_up, two_up}},
      {kQ, kW, 49, 50, {kW}, {c_down, one_up, two_up}},
      {67, kW, 49, 50, {kW}, {c_up, one_up, two_up}},  // either coin key on C leaves C to the player
      {kQ, 67, 49, 50, {kQ}, {c_up, one_up, two_up}},
      {0, 0, 49, 50, {0}, {c_up, one_up, two_up}},     // unset keys are never held
      {67, 67, kQ, 50, {kQ}, {c_up, one_down, two_up}},
      {67, 67, 49, kW, {kW, 49}, {c_up, one_up, two_down}},  // start 1 on its own key, start 2 as usual
      {kZ, kZ, kQ, kW, {kQ}, {c_up, one_down, two_up}},      // coin, start 1, start 2 in this order
      {kZ, kZ, kQ, kW, {kZ, kW}, {c_down, one_up, two_down}},
  };
  for (const Case& c : cases) {
    SettingsRecord s = DefaultKeys();
    s.KeyC1 = c.c1;
    s.KeyC2 = c.c2;
    s.KeyS1 = c.s1;
    s.KeyS2 = c.s2;
    EXPECT_EQ(Events(PollKeys(s, Keys(c.held), true)), c.wanted) << c.c1 << " " << c.c2 << " " << c.s1 << " " << c.s2;
  }
}

// The one key rule: the game's key is down while any control bound to it is
// held, keyboard or controller, and let go with the last one.
TEST(GameKeyRuleTest, AKeyIsHeldWhileAnyControlBoundToItIs) {
  const KeyEvent c_down{67, false}, c_up{67, true}, one_down{49, false}, one_up{49, true}, two_up{50, true};
  constexpr int kCoin1Button = 2, kCoin2Button = 3, kStart1Button = 7;
  struct Case {
    const char* what;
    int c1, s1;  // coin 1's and start 1's keys; coin 2's is W, start 2's Z
    std::initializer_list<int> held;
    std::optional<std::vector<int>> buttons;  // none: no controller
    std::vector<KeyEvent> sent;
  } cases[] = {
      {"two coin buttons, coin 1 held", kQ, kX, {}, std::vector<int>{kCoin1Button}, {c_down, one_up, two_up}},
      {"two coin buttons, coin 2 held", kQ, kX, {}, std::vector<int>{kCoin2Button}, {c_down, one_up, two_up}},
      {"two coin buttons, both held", kQ, kX, {}, std::vector<int>{kCoin1Button, kCoin2Button}, {c_down, one_up, two_up}},
      {"two coin buttons, none held", kQ, kX, {}, std::vector<int>{}, {c_up, one_up, two_up}},
      {"coin 1's key and coin 2's button", kQ, kX, {kQ}, std::vector<int>{kCoin2Button}, {c_down, one_up, two_up}},
      {"coin 2's key, the buttons let go", kQ, kX, {kW}, std::vector<int>{}, {c_down, one_up, two_up}},
      {"start 1's key and its button", kQ, kX, {kX}, std::vector<int>{kStart1Button}, {c_up, one_down, two_up}},
      {"start 1's button alone", kQ, kX, {}, std::vector<int>{kStart1Button}, {c_up, one_down, two_up}},
      {"start 1's key alone", kQ, kX, {kX}, std::vector<int>{}, {c_up, one_down, two_up}},
      {"buttons count only from a controller that is there", kQ, kX, {}, std::nullopt, {c_up, one_up, two_up}},
      // The player's own C reaches the game as itself; qova holds it up.
      {"coin 1 on C itself: the player's C is left alone", 67, kX, {67}, std::vector<int>{}, {c_up, one_up, two_up}},
      {"coin 1 on C itself: a coin button still holds C", 67, kX, {}, std::vector<int>{kCoin2Button}, {c_down, one_up, two_up}},
      {"start 1 on 1 itself, its button held", kQ, 49, {}, std::vector<int>{kStart1Button}, {c_up, one_down, two_up}},
      {"start 1 on 1 itself, nothing held", kQ, 49, {49}, std::vector<int>{}, {c_up, one_up, two_up}},
  };
  for (const Case& c : cases) {
    SettingsRecord s = DefaultKeys();
    s.KeyC1 = c.c1;
    s.KeyC2 = kW;
    s.KeyS1 = c.s1;
    s.KeyS2 = kZ;
    s.JoyC1 = kCoin1Button;
    s.JoyC2 = kCoin2Button;
    s.JoyS1 = kStart1Button;
    JoystickState pad{};
    if (c.buttons)
      for (int b : *c.buttons) pad.rgbButtons[static_cast<std::size_t>(b)] = 0x80;
    const KeyStep step = GameKeyEvents(s, Keys(c.held), c.buttons ? &pad : nullptr);
    EXPECT_EQ(Events(step), c.sent) << c.what;
    // The tick sends the same, and the exit pair held ends it before any key.
    EXPECT_EQ(Events(PollKeys(s, Keys(c.held), true, c.buttons ? &pad : nullptr)), c.sent) << c.what;
  }
}

TEST(GameKeyRuleTest, TheExitPairSendsNoKeyWhateverTheCoinsHold) {
  SettingsRecord s = DefaultKeys();
  s.ExitKeysAnd = true;
  s.KeyExit = kEsc;
  s.KeyExit2 = kQ;
  s.KeyC1 = kQ;  // the pair's second key is coin 1's too
  s.JoyC1 = 2;
  JoystickState pad{};
  pad.rgbButtons[2] = 0x80;
  const KeyStep half = PollKeys(s, Keys({kQ}), true, &pad);
  EXPECT_FALSE(half.exit);
  EXPECT_EQ(Events(half).front(), (KeyEvent{67, false})) << "half the pair is a coin";
  const KeyStep both = PollKeys(s, Keys({kQ, kEsc}), true, &pad);
  EXPECT_TRUE(both.exit);
  EXPECT_TRUE(Events(both).empty());
}

TEST(PollKeysTest, MaskIsTheOrOfTheHeldControls) {
  struct Case {
    std::initializer_list<int> held;
    std::int16_t mask;
  } cases[] = {
      {{}, 0},
      {{kUp}, 1},
      {{kDown}, 2},
      {{kLeft}, 4},
      {{kRight}, 8},
      {{kSpace}, 32},
      {{kX}, 64},
      {{kUp, kDown}, 3},  // nothing resolves the conflict
      {{kUp, kDown, kLeft, kRight, kSpace, kX}, 0x6F},
      {{kQ, 49, 67}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PollKeys(DefaultKeys(), Keys(c.held), true).mask, c.mask);

  // A control bound to 0 or to no key at all never fires.
  SettingsRecord s = DefaultKeys();
  s.KeyU = 0;
  s.KeyD = 300;
  s.KeyExit = 0;
  KeyStates all;
  all.set();
  EXPECT_EQ(PollKeys(s, all, true).mask, 4 | 8 | 32 | 64);
}

TEST(PollKeysTest, MaskIsForTheGameOnlyWithoutAController) {
  for (bool keyboard_drives : {true, false}) {
    SettingsRecord s = DefaultKeys();
    s.KeyC1 = kQ;
    s.KeyC2 = 0;
    KeyStep step = PollKeys(s, Keys({kLeft, kQ}), keyboard_drives);
    EXPECT_EQ(step.write_mask, keyboard_drives);
    EXPECT_EQ(step.mask, 4);
    EXPECT_EQ(Events(step), (std::vector<KeyEvent>{{67, false}, {49, true}, {50, true}}))
        << "coins work whatever the controller, " << keyboard_drives;
  }
}

TEST(SpinTest, OneStepFurtherWrappingAtAFullTurn) {
  for (auto [from, to] : {std::pair{255, 0}, {64, 65}, {0, 1}, {254, 255}})
    EXPECT_EQ(NextSpinRotation(static_cast<std::uint8_t>(from)), to) << from;
}

// The game's memory either holds the tick's cells alone, so that a read over
// their whole span fails and each cell is read by itself, or the whole span.
enum class Layout { kCellsOnly, kWholeSpan };

constexpr ProcessId kGamePid = 100;
constexpr std::uint8_t kRotation1 = 64, kRotation2 = 192;

class PollTickTest : public ::testing::TestWithParam<Layout> {
 protected:
  PollTickTest() {
    auto& mem = this->mem();
    if (GetParam() == Layout::kWholeSpan) {
      mem.Map(cells::ActivePlayer.address, cells::Credits.address + 2 - cells::ActivePlayer.address);
    } else {
      for (const Cell& c : {cells::InputBits, cells::HighScore, cells::Player1Score, cells::Player2Score,
                            cells::Credits, cells::ActivePlayer, cells::ScreenRotation})
        mem.Map(c.address, CellWidth(c.type));
      // The high-score table lies in one piece, as in the game.
      mem.Map(kTableFirst, kTableEnd - kTableFirst);
    }
    mem.Set<std::uint8_t>(cells::ScreenRotation.address, kRotation1);
    app.UseSettings(DefaultKeys());
    Bind();
  }
  // GameMem bound as attachment binds it.
  void Bind() {
    app.game().BindMemory(kGamePid);
    cabinet::GameInFront(sys, app, kGamePid);
    app.game().cocktail() = {kRotation1, kRotation2, 0};
  }
  fake::FakeMemory& mem() { return sys.processes[kGamePid].memory; }
  // The settings as qova.cfg would give them, changed by `change`.
  void Set(const std::function<void(SettingsRecord&)>& change) {
    SettingsRecord s = app.settings();
    change(s);
    app.UseSettings(s);
  }
  template <class T>
  T Get(const Cell& c) {
    return mem().Get<T>(c.address);
  }
  template <class T>
  void Put(const Cell& c, T v) {
    mem().Set<T>(c.address, v);
  }

  FakeSystem sys;
  App app{sys.platform(), "C:\\cab"};
};

std::string LayoutName(const ::testing::TestParamInfo<Layout>& p) {
  return p.param == Layout::kCellsOnly ? "CellsOnly" : "WholeSpan";
}
INSTANTIATE_TEST_SUITE_P(Layouts, PollTickTest, ::testing::Values(Layout::kCellsOnly, Layout::kWholeSpan), LayoutName);

TEST_P(PollTickTest, InputBitsFollowTheKeysOnEveryTick) {
  struct Step {
    std::set<int> held;
    std::int16_t game_sets;  // what the game put there since the last tick
    std::int16_t after;
  } steps[] = {
      {{}, 0, 0},  {{kLeft}, 0, 4}, {{kLeft}, 0, 4}, {{kLeft, kSpace}, 0, 36},
      {{}, 0, 0},  {{}, 5, 0},      {{kUp, kDown}, 3, 3}, {{kRight}, 3, 8},
  };
  for (const Step& st : steps) {
    Put<std::int16_t>(cells::InputBits, st.game_sets);
    sys.held = st.held;
    app.TimWFExit_Timer();
    EXPECT_EQ(Get<std::int16_t>(cells::InputBits), st.after) << "game set " << st.game_sets;
  }
}

TEST_P(PollTickTest, WithAControllerInputBitsAreLeftAloneButCoinsFlow) {
  // Controller 2 of two drives the game.
  sys.controllers.resize(2);
  Set([](SettingsRecord& s) {
    s.JoyId = 2;
    s.KeyC1 = kQ;
    s.KeyC2 = 0;
  });
  app.loadJoystick();
  ASSERT_TRUE(app.controller().drives());
  sys.sent.clear();
  Put<std::int16_t>(cells::InputBits, 5);
  sys.held = {kLeft, kQ};
  app.TimWFExit_Timer();
  sys.held = {};
  app.TimWFExit_Timer();
  EXPECT_EQ(Get<std::int16_t>(cells::InputBits), 5);
  EXPECT_EQ(sys.sent, (std::vector<std::pair<int, bool>>{{67, false}, {67, true}}));
}

TEST_P(PollTickTest, FreePlayHoldsTheCreditsAt99) {
  struct Case {
    bool free_play;
    std::int16_t credits, after;
    bool written;
  } cases[] = {{true, 5, 99, true},    {true, 99, 99, false}, {true, 0, 99, true},
               {true, 355, 99, true},  {true, -1, 99, true},  {false, 5, 5, false}};
  app.TimWFExit_Timer();  // the first tick also learns what InputBits holds
  for (const Case& c : cases) {
    Set([&](SettingsRecord& s) { s.FreePlay = c.free_play; });
    Put<std::int16_t>(cells::Credits, c.credits);
    int writes = mem().writes;
    app.TimWFExit_Timer();
    EXPECT_EQ(Get<std::int16_t>(cells::Credits), c.after) << c.free_play << " " << c.credits;
    // InputBits is written at most once besides.
    EXPECT_EQ(mem().writes - writes - (GetParam() == Layout::kCellsOnly ? 1 : 0), c.written ? 1 : 0);
  }
}

TEST_P(PollTickTest, TopScoreRisesToTheBetterPlayer) {
  struct Case {
    std::int32_t high, p1, p2, after;
  } cases[] = {
      {1000, 1500, 1200, 1500}, {1000, 900, 1200, 1200}, {1000, 1000, 1000, 1000}, {1000, 900, 800, 1000},
      {1000, 1500, 1500, 1500}, {-10, -20, -5, -5},      {0, 0x7FFFFFFF, 1, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    Put(cells::HighScore, c.high);
    Put(cells::Player1Score, c.p1);
    Put(cells::Player2Score, c.p2);
    app.TimWFExit_Timer();
    EXPECT_EQ(Get<std::int32_t>(cells::HighScore), c.after) << c.high << " " << c.p1 << " " << c.p2;
    EXPECT_EQ(Get<std::int32_t>(cells::Player1Score), c.p1);
  }
}

TEST_P(PollTickTest, CocktailFlipsOncePerChangeOfPlayer) {
  constexpr int kNone = -1;
  struct Case {
    bool cocktail;
    std::vector<int> active;
    std::vector<int> written;  // ScreenRotation written by each tick
    PlayerUp up;               // the side that plays after the last tick
  } cases[] = {
      {true, {0, 1, 1, 0}, {kNone, kRotation2, kNone, kRotation1}, PlayerUp::kOne},
      // Any other player writes nothing but still counts as a change; the
      // side stays the one the picture faces.
      {true, {2, 0}, {kNone, kRotation1}, PlayerUp::kOne},
      {true, {1, 2, 1}, {kRotation2, kNone, kRotation2}, PlayerUp::kTwo},
      {true, {1, 2}, {kRotation2, kNone}, PlayerUp::kTwo},
      {false, {0, 1, 1, 0}, {kNone, kNone, kNone, kNone}, PlayerUp::kOne},
  };
  for (const Case& c : cases) {
    Set([&](SettingsRecord& s) { s.Cocktail = c.cocktail; });
    app.game().cocktail().LastActivePlayer = 0;
    app.game().cocktail().up = PlayerUp::kOne;
    std::vector<int> written;
    for (int player : c.active) {
      Put<std::uint8_t>(cells::ActivePlayer, static_cast<std::uint8_t>(player));
      Put<std::uint8_t>(cells::ScreenRotation, 7);
      app.TimWFExit_Timer();
      auto r = Get<std::uint8_t>(cells::ScreenRotation);
      written.push_back(r == 7 ? kNone : r);
    }
    EXPECT_EQ(written, c.written) << c.cocktail;
    EXPECT_EQ(app.game().cocktail().LastActivePlayer, c.cocktail ? c.active.back() : 0);
    EXPECT_EQ(app.game().cocktail().up, c.up);
  }
}

TEST_P(PollTickTest, ExitKeysEndTheRunBeforeAnythingElse) {
  for (bool pair : {false, true}) {
    SCOPED_TRACE(pair);
    // A run ends once: each case on an App of its own, over this layout.
    FakeSystem run_sys;
    run_sys.processes[kGamePid].memory = mem();
    App run_app{run_sys.platform(), "C:\\cab"};
    SettingsRecord s = DefaultKeys();
    s.KeyC1 = kQ;
    s.KeyC2 = 0;
    s.ExitKeysAnd = pair;
    s.KeyExit2 = pair ? kW : 0;
    run_app.UseSettings(s);
    run_app.game().BindMemory(kGamePid);
    auto& run_mem = run_sys.processes[kGamePid].memory;
    run_sys.held = pair ? std::set<int>{kEsc, kW, kLeft, kQ} : std::set<int>{kEsc, kLeft, kQ};
    run_mem.Set<std::int16_t>(cells::InputBits.address, 5);
    run_mem.Set<std::int32_t>(cells::HighScore.address, pair ? 222 : 111);
    run_sys.EnableTimer(TimerId::kWFExit, true);
    run_app.TimWFExit_Timer();
    EXPECT_TRUE(run_app.EndRequested());
    EXPECT_FALSE(run_sys.TimerEnabled(TimerId::kWFExit));
    run_app.TimWFExit_Timer();  // a tick already due when the end was asked for does nothing
    EXPECT_TRUE(run_sys.sent.empty()) << "no coin after the exit";
    EXPECT_EQ(run_mem.Get<std::int16_t>(cells::InputBits.address), 5) << "nothing written after the exit";
    EXPECT_EQ(run_sys.RunEnd(run_app), 0);
    EXPECT_TRUE(run_sys.sent.empty()) << "no game window for Alt+F4";
    const std::string* saved = run_sys.File("C:\\cab\\HIScore.dat");
    ASSERT_NE(saved, nullptr) << "the orderly shutdown saves the table";
    EXPECT_EQ(saved->substr(0, 7), pair ? " 222 \r\n" : " 111 \r\n");
  }
}

TEST_P(PollTickTest, AQuietTickIsOneCrossProcessRead) {
  Set([](SettingsRecord& s) {
    s.FreePlay = true;
    s.Cocktail = true;
  });
  Put<std::int16_t>(cells::Credits, 99);
  app.TimWFExit_Timer();  // the first tick also learns what InputBits holds
  for (int i = 0; i < 3; ++i) {
    int reads = mem().reads, writes = mem().writes;
    app.TimWFExit_Timer();
    if (GetParam() == Layout::kWholeSpan) {
      EXPECT_EQ(mem().reads - reads, 1);
      EXPECT_EQ(mem().writes - writes, 0);
    } else {
      // The failed block read, then the five cells by themselves.
      EXPECT_EQ(mem().reads - reads, 6);
      EXPECT_EQ(mem().writes - writes, 1);
    }
  }
}

TEST_P(PollTickTest, SpinAdvancesTheRotationReadFromTheGame) {
  for (auto [from, to] : {std::pair{255, 0}, {64, 65}, {0, 1}}) {
    Put<std::uint8_t>(cells::ScreenRotation, static_cast<std::uint8_t>(from));
    app.timSpin_Timer();
    EXPECT_EQ(Get<std::uint8_t>(cells::ScreenRotation), to);
  }
}

TEST(PollWithoutGameTest, KeysWaitForTheGamesWindowAndMemoryStepsAreSkipped) {
  FakeSystem sys;
  App app{sys.platform(), "C:\\cab"};
  SettingsRecord settings = DefaultKeys();
  settings.KeyC1 = kQ;
  settings.KeyC2 = 0;
  settings.FreePlay = true;
  settings.Cocktail = true;
  app.UseSettings(settings);
  sys.held = {kQ, kLeft};
  app.TimWFExit_Timer();
  app.timSpin_Timer();
  EXPECT_TRUE(sys.sent.empty()) << "no game's window to send to";

  // The game's window, its memory unreadable: the keys work.
  sys.processes[kGamePid];
  app.game().BindMemory(kGamePid);
  cabinet::GameInFront(sys, app, kGamePid);
  app.TimWFExit_Timer();
  app.timSpin_Timer();
  EXPECT_EQ(sys.sent, (std::vector<std::pair<int, bool>>{{67, false}}));
  sys.held = {};
  app.TimWFExit_Timer();
  EXPECT_EQ(sys.sent.back(), (std::pair<int, bool>{67, true}));
  EXPECT_EQ(app.game().cocktail().LastActivePlayer, 0);

  sys.held = {kEsc};
  EXPECT_EQ(EndsAfter(sys, app, [&] { app.TimWFExit_Timer(); }), 0);
}

// A whole run: the timers tick from the loop after attachment.
class PollRunTest : public ::testing::Test {
 protected:
  // A run until the game ends after `waits` of the loop's waits on it.
  void Run(cabinet::FakeCabinet& cab, int waits) {
    cab.on_game_start = [](fake::FakeMemory& memory) {
      memory.Set<std::uint8_t>(cells::ScreenRotation.address, 250);
    };
    fixtures::ConfigLines cfg;  // Q is the only coin key
    cfg.at(SettingsField::KeyC1) = "81";
    cfg.at(SettingsField::KeyC2) = "0";
    cab.Config(cfg.Bytes());
    cab.sys.game_lifetime_waits = waits;
    EXPECT_EQ(cab.Run(), 0);
  }
  std::uint8_t Rotation(cabinet::FakeCabinet& cab) { return cab.mem().Get<std::uint8_t>(cells::ScreenRotation.address); }
};

TEST_F(PollRunTest, ScreenSpinsOnlyOnTheFirstOfApril) {
  struct Case {
    Date date;
    std::uint8_t rotation;
  } cases[] = {{{2027, 4, 1}, 4}, {{2027, 4, 2}, 250}, {{2027, 3, 31}, 250}, {{2028, 1, 4}, 250}};
  for (const Case& c : cases) {
    cabinet::FakeCabinet cab;
    cab.sys.today = c.date;
    Run(cab, 10);
    EXPECT_EQ(Rotation(cab), c.rotation) << "ten ticks from 250 on " << c.date.month << "/" << c.date.day;
  }
}

TEST_F(PollRunTest, ACoinHeldThroughTheRunGoesDownOnceAndUpAtItsEnd) {
  cabinet::FakeCabinet cab;
  cab.sys.held = {81};
  Run(cab, 3);
  std::vector<std::pair<int, bool>> coin;
  for (const auto& event : cab.sys.sent)
    if (event.first == 67) coin.push_back(event);
  EXPECT_EQ(coin, (std::vector<std::pair<int, bool>>{{67, false}, {67, true}}))
      << "down as the game is there, up at the end of the run";
}

}  // namespace
}  // namespace qova
