// The keys qova sends the game: one press as the first control holding a
// key goes down, one release as the last lets go, only while the game has
// the front, an event the system refused sent again; the rescale's keys by
// the same rule. Whole ticks and controller changes against the fake system.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/app.h"
#include "control/synthetic_keys.h"
#include "gamemem/game_map.h"
#include "tests/common/default_config.h"
#include "tests/unit/fake_cabinet.h"
#include "tests/unit/joystick_states.h"

namespace qova {
namespace {

using cabinet::FakeCabinet;
using fake::FakeSystem;
using Events = std::vector<std::pair<int, bool>>;

constexpr int kQ = 81, kC = 0x43;
constexpr int kCoinButton = 6;  // the editor's default JoyC1
constexpr ProcessId kGamePid = 100;
constexpr Hwnd kGameWindow = 700, kOther = 800;

// One step of a table: what is held, which window has the front, whether
// the system takes synthetic events, and what the game must be sent.
struct Step {
  const char* what;
  std::initializer_list<int> keys;
  bool button;
  Hwnd front;
  bool refused;
  Events sent;
};

TEST(GameKeysTest, EachChangeOfTheControlsSendsOneEventOnlyToTheGameInFront) {
  const Events none, c_down{{kC, false}}, c_up{{kC, true}};
  const Step steps[] = {
      {"nothing held: nothing sent", {}, false, kGameWindow, false, none},
      {"nothing held, another tick", {}, false, kGameWindow, false, none},
      {"Q pressed: C goes down", {kQ}, false, kGameWindow, false, c_down},
      {"Q held on: nothing more", {kQ}, false, kGameWindow, false, none},
      {"the coin button beside it", {kQ}, true, kGameWindow, false, none},
      {"Q let go, the button holds C", {}, true, kGameWindow, false, none},
      {"the last let go: C goes up", {}, false, kGameWindow, false, c_up},
      {"another window in front, Q pressed: nothing", {kQ}, false, kOther, false, none},
      {"the game in front again: C goes down", {kQ}, false, kGameWindow, false, c_down},
      {"the front lost while C is down: let go at once", {kQ}, false, kOther, false, c_up},
      {"still away: nothing", {kQ}, true, kOther, false, none},
      {"nothing in front: nothing", {kQ}, false, 0, false, none},
      {"back, the system refuses: nothing went out", {kQ}, false, kGameWindow, true, none},
      {"the press that was lost is sent again", {kQ}, false, kGameWindow, false, c_down},
      {"let go while refused: C stays down for qova", {}, false, kGameWindow, true, none},
      {"the release that was lost is sent again", {}, false, kGameWindow, false, c_up},
      {"quiet again", {}, false, kGameWindow, false, none},
  };
  FakeSystem sys;
  sys.controllers.resize(1);
  sys.controllers[0].state = fixtures::JoyReading(5000, 5000, fixtures::kCentred);
  sys.windows[kOther] = {"Notepad", "Untitled", 900, 0x14CF0000, true, true, {0, 0, 300, 200}};
  App app{sys.platform(), "C:\\cab"};
  SettingsRecord s = DefaultSettings();
  s.KeyC1 = kQ;
  s.KeyC2 = 0;
  s.JoyId = 1;
  app.UseSettings(s);
  app.loadJoystick();
  app.game().BindMemory(kGamePid);
  cabinet::GameInFront(sys, app, kGamePid, kGameWindow);
  bool button = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    sys.sent.clear();
    sys.held = std::set<int>(step.keys);
    sys.active = step.front;
    sys.sends_fail = step.refused;
    if (step.button != button) {
      button = step.button;
      sys.MoveController(1, fixtures::JoyReading(5000, 5000, fixtures::kCentred,
                                                 button ? std::initializer_list<int>{kCoinButton}
                                                        : std::initializer_list<int>{}));
      sys.PumpEvents();
    }
    for (int tick = 0; tick < 3; ++tick) {
      sys.now_ms += 1;
      app.TimWFExit_Timer();
    }
    EXPECT_EQ(sys.sent, step.sent);
  }
  EXPECT_FALSE(app.EndRequested());
}

// A game that crashes while qova holds its coin down: the key is let go at
// once, not left down for whatever comes to the front.
TEST(GameKeysTest, AKeyHeldForAGameThatGoesIsLetGo) {
  FakeSystem sys;
  App app{sys.platform(), "C:\\cab"};
  SettingsRecord s = DefaultSettings();
  s.KeyC1 = kQ;
  s.KeyC2 = 0;
  app.UseSettings(s);
  app.game().BindMemory(kGamePid);
  cabinet::GameInFront(sys, app, kGamePid, kGameWindow);
  sys.held = {kQ};
  app.TimWFExit_Timer();
  ASSERT_EQ(sys.sent, (Events{{kC, false}}));
  app.game().Gone();
  app.TimWFExit_Timer();
  app.TimWFExit_Timer();
  EXPECT_EQ(sys.sent, (Events{{kC, false}, {kC, true}}));
}

// The rescale's Alt+Z and 2 go to the game only once it has the front; the
// window is measured and placed after them, not before.
TEST(GameKeysTest, TheRescaleKeysWaitForTheGameToHaveTheFront) {
  FakeCabinet cab;
  cab.window = {10, 10, 498, 658};
  cab.takes_front = false;
  cab.sys.front_refused = true;  // not even when asked
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::Rotation) = "0";
  cfg.at(SettingsField::Fullscreen) = "True";
  cab.Config(cfg.Bytes());
  ASSERT_TRUE(cab.StartAndAttach());
  const std::int64_t attached_ms = cab.sys.now_ms;
  ASSERT_TRUE(cab.RunUntil([&] { return cab.sys.now_ms >= attached_ms + 500; }));
  EXPECT_TRUE(cab.sys.sent.empty()) << "the game is not in front";
  EXPECT_EQ(cab.sys.windows[cabinet::kGame].rect, cab.window) << "not placed before it took its scale";
  EXPECT_TRUE(cab.sys.Logged("window attached"));

  cab.sys.active = cabinet::kGame;
  ASSERT_TRUE(cab.RunUntil([&] { return !cab.sys.sent.empty(); }));
  const std::int64_t sent_ms = cab.sys.now_ms;
  const Events rescale = {{0xA4, false}, {0x5A, false}, {0xA4, true}, {0x5A, true}, {0x32, false}, {0x32, true}};
  EXPECT_EQ(cab.sys.sent, rescale);
  ASSERT_TRUE(cab.RunUntil([&] { return cab.sys.windows[cabinet::kGame].rect != cab.window; }));
  EXPECT_GE(cab.sys.now_ms - sent_ms, DisplayWatch::kScaleToMoveMs);
  EXPECT_EQ(cab.sys.windows[cabinet::kGame].rect, (Rect{716, -16, 1204, 632}));
  ASSERT_TRUE(cab.RunUntil([&] { return cab.sys.now_ms >= sent_ms + 500; }));
  EXPECT_EQ(cab.sys.sent, rescale) << "once";
}

// A chord goes to the system in one call, which puts no other input
// between its keys; a chord the system cut short leaves nothing of it down
// and goes again whole.
TEST(GameKeysTest, AChordGoesInOneCallAndOneCutShortLeavesNothingDown) {
  const KeyEvent chord[] = {{0xA4, false}, {0x5A, false}, {0xA4, true}, {0x5A, true}, {0x32, false}, {0x32, true}};
  const Events whole = {{0xA4, false}, {0x5A, false}, {0xA4, true}, {0x5A, true}, {0x32, false}, {0x32, true}};
  FakeSystem sys;
  const Platform p = sys.platform();
  SyntheticKeys keys{p.keyboard, p.windows, p.log};
  keys.Aim(kGameWindow);
  sys.active = kGameWindow;

  sys.sends_cut = 2;  // Alt and Z go down, then the desktop is switched
  EXPECT_FALSE(keys.Tap(chord));
  EXPECT_EQ(sys.send_calls.front(), (Events{{0xA4, false}, {0x5A, false}}));
  EXPECT_FALSE(keys.down(0xA4));
  EXPECT_FALSE(keys.down(0x5A));
  EXPECT_TRUE(sys.synthetic.empty()) << "what the cut chord pressed was let go";
  EXPECT_TRUE(sys.Logged("the system refused a synthetic key event (key 164 up)"));

  sys.send_calls.clear();
  EXPECT_TRUE(keys.Tap(chord));
  ASSERT_EQ(sys.send_calls.size(), 1u);
  EXPECT_EQ(sys.send_calls.front(), whole);
  EXPECT_TRUE(sys.synthetic.empty());
}

}  // namespace
}  // namespace qova
