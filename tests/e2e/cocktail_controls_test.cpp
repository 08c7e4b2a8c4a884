// The real qova.exe on a cocktail table: the game's ActivePlayer decides
// whose pad or keys move the game (the DirectInput 8 double presents the two
// pads, real X key events the keys), and without cocktail mode player 2's
// lines drive nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "standin/probe_client.h"
#include "tests/dinput8_double/script.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/controller_double.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

using dinput8_double::Controller;
namespace cell = standin::cell;

constexpr std::int16_t kLives = 5;

bool X(const std::string& xdotool_arguments) { return RunUnix("/usr/bin/xdotool " + xdotool_arguments); }

class CocktailRun : public CabinetTest {
 protected:
  void SetUp() override {
    CabinetTest::SetUp();
    cfg.at(SettingsField::ExtraLives) = " 5 ";  // the sign that attachment is over
    // The credits free play puts back tell of the ticks.
    cfg.at(SettingsField::FreePlay) = "True";
    cfg.at(SettingsField::Cocktail) = "True";
    cfg.at(SettingsField::Key2L) = "65";  // A
    cfg.at(SettingsField::Key2R) = "68";  // D
  }
  void TearDown() override {
    X("keyup Left keyup d");
    CabinetTest::TearDown();
  }

  HANDLE Start(int joy_id, int joy_id2) {
    cfg.at(SettingsField::JoyId) = " " + std::to_string(joy_id) + " ";
    cfg.at(SettingsField::JoyId2) = " " + std::to_string(joy_id2) + " ";
    cab.Write("qova.cfg", cfg.Bytes());
    return cab.StartQova();
  }
  // A tick has run since the call: free play puts back a spent credit.
  static bool ATickRan(const Game& g) {
    return g.client->set_cell<std::int16_t>(cell::kCredits, 3) &&
           WaitFor([&] { return g.client->cell<std::int16_t>(cell::kCredits) == 99; }, 3000);
  }
  // Pad `n` (1-based) held at `x`, `y` from now on.
  void Hold(int n, std::int32_t x, std::int32_t y) {
    Controller& c = pads.script.controllers.at(static_cast<std::size_t>(n - 1));
    c.x = x;
    c.y = y;
    pads.Change();
  }
  static bool InputBitsBecome(const Game& g, std::int16_t bits) {
    return WaitFor([&] { return g.InputBits() == bits; }, 5000);
  }
  static bool Focus(const Game& g) {
    ::SetForegroundWindow(g.window);
    return WaitFor([&] { return ::GetForegroundWindow() == g.window; }, 3000);
  }

  ControllerDouble pads{cab};
};

TEST_F(CocktailRun, ThePadOfTheSideThatIsUpMovesTheGameAndTheOtherNothing) {
  pads.Install({Controller{}, Controller{}});
  HANDLE qova = Start(1, 2);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_TRUE(g);
  // Each opened once, for the backdrop, one for each player.
  EXPECT_EQ(pads.Reported("cooperate 1 flags=10 window=QovaMain"), 1);
  EXPECT_EQ(pads.Reported("cooperate 2 flags=10 window=QovaMain"), 1);

  // Player 1 up: player 2's pad right does nothing; player 1's, moved after
  // it, is all the game holds.
  Hold(2, 9000, 5000);
  Hold(1, 5000, 1000);
  ASSERT_TRUE(InputBitsBecome(g, 1)) << "player 1's stick up: " << g.InputBits();
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 1);

  // Player 2 up: their pad's right reaches the game at once, with no move.
  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 1));
  EXPECT_TRUE(InputBitsBecome(g, 8)) << "player 2's stick right: " << g.InputBits();
  Hold(1, 1000, 5000);
  Hold(2, 5000, 9000);
  EXPECT_TRUE(InputBitsBecome(g, 2)) << "player 2's stick down: " << g.InputBits();
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 2) << "player 1's stick left counts for nothing";

  // Back to player 1: the reverse.
  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 0));
  EXPECT_TRUE(InputBitsBecome(g, 4)) << "player 1's stick left: " << g.InputBits();
  Hold(2, 5000, 1000);
  Hold(1, 5000, 5000);
  EXPECT_TRUE(InputBitsBecome(g, 0)) << "player 1's stick centred: " << g.InputBits();
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 0) << "player 2's stick up counts for nothing";

  // Player 1's pad's coin button works while player 2 is up.
  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 1));
  auto coins = [&] {
    auto p = g.client->probe();
    return p ? p->key_down_count['C'] : 0u;
  };
  const std::uint32_t before = coins();
  pads.script.controllers[0].buttons = 1u << 6;  // the editor's coin button
  pads.Change();
  EXPECT_TRUE(WaitFor([&] { return coins() > before; }, 5000)) << "a coin from player 1's side";

  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

// Twin pads of one make on a cocktail table, player 1's stored at one port
// and player 2's at another, and player 1's plugged in 3 s after qova
// starts (a hub that wakes late at boot, with no news of it from the
// system): player 2 has theirs from the start, player 1's keys move their
// side meanwhile, and once player 1's pad is there each pad moves only its
// own player's side.
TEST_F(CocktailRun, TwinPadsWithPlayer1sPluggedInLateBothReachTheirPlayers) {
  const std::string kPort3 = "\\\\?\\hid#vid_16c0&pid_05e1#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  const std::string kPort4 = "\\\\?\\hid#vid_16c0&pid_05e1#7&3c4d5e&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  Controller mine, theirs;
  mine.name = theirs.name = "Arcade Stick";
  mine.path = kPort3;
  theirs.path = kPort4;
  mine.plugged = false;
  cfg.at(SettingsField::JoyPath) = kPort3;
  cfg.at(SettingsField::JoyPath2) = kPort4;
  pads.Install({mine, theirs});
  const ULONGLONG started = ::GetTickCount64();
  HANDLE qova = Start(1, 2);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_TRUE(g);
  ASSERT_LT(::GetTickCount64() - started, 3000u) << "attached before player 1's pad is due";

  // Player 2's pad moves player 2's side.
  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 1));
  Hold(2, 5000, 9000);
  ASSERT_TRUE(InputBitsBecome(g, 2)) << "player 2's stick down: " << g.InputBits();
  // Player 1's keys move player 1's side while their pad is away.
  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 0));
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(InputBitsBecome(g, 4)) << "player 1's Left: " << g.InputBits();
  ASSERT_TRUE(X("keyup Left"));
  EXPECT_TRUE(InputBitsBecome(g, 0)) << g.InputBits();

  // The scenario's own time: player 1's pad comes 3 s after the start.
  const ULONGLONG now = ::GetTickCount64();
  if (now - started < 3000) ::Sleep(static_cast<DWORD>(3000 - (now - started)));
  pads.script.controllers[0].plugged = true;
  pads.script.controllers[0].y = 1000;  // up
  pads.Change();
  EXPECT_TRUE(InputBitsBecome(g, 1)) << "player 1's stick up, player 1 up: " << g.InputBits();
  EXPECT_TRUE(Logged("controller: player 1's joystick 1 is back")) << cab.Read("qova.log");

  // Each pad only moves its own player's side.
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 1) << "player 2's stick down counts for nothing while player 1 is up";
  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 1));
  EXPECT_TRUE(InputBitsBecome(g, 2)) << "player 2's stick down, player 2 up: " << g.InputBits();
  Hold(2, 9000, 5000);
  EXPECT_TRUE(InputBitsBecome(g, 8)) << "player 2's stick right: " << g.InputBits();
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 8) << "player 1's stick up counts for nothing while player 2 is up";
  EXPECT_FALSE(Logged("player 2's joystick 2: the controller it chooses is the other player's")) << cab.Read("qova.log");

  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

TEST_F(CocktailRun, ThePlayerUpKeysMoveTheGameAndTheOthersNothing) {
  HANDLE qova = Start(0, 0);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_TRUE(g);
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown d"));
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 0) << "player 2's D while player 1 is up";
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(InputBitsBecome(g, 4)) << "player 1's Left: " << g.InputBits();

  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 1));
  EXPECT_TRUE(InputBitsBecome(g, 8)) << "player 2's D: " << g.InputBits();
  ASSERT_TRUE(X("keyup d"));
  EXPECT_TRUE(InputBitsBecome(g, 0)) << "Left is player 1's: " << g.InputBits();

  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 0));
  EXPECT_TRUE(InputBitsBecome(g, 4)) << "back to player 1's Left: " << g.InputBits();
  ASSERT_TRUE(X("keyup Left"));
  EXPECT_TRUE(InputBitsBecome(g, 0));
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

TEST_F(CocktailRun, WithoutCocktailModeAPadOnJoyId2DrivesNothing) {
  cfg.at(SettingsField::Cocktail) = "False";
  Controller pad;
  pad.x = 9000;
  pad.buttons = 1u << 6;  // its coin button held
  pads.Install({pad});
  HANDLE qova = Start(0, 1);
  Game g = WaitForAttachedGame(kLives);
  ASSERT_TRUE(g);
  ASSERT_TRUE(g.client->set_cell<std::uint8_t>(cell::kActivePlayer, 1));
  pads.script.controllers[0].x = 1000;
  pads.Change();
  ASSERT_TRUE(ATickRan(g));
  ASSERT_TRUE(ATickRan(g));
  EXPECT_EQ(g.InputBits(), 0);
  auto p = g.client->probe();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->key_down_count['C'], 0u) << "no coin from it";
  EXPECT_EQ(pads.Reported("create 1"), 0) << "not even opened";
  // The keyboard drives as ever.
  ASSERT_TRUE(Focus(g));
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(InputBitsBecome(g, 4)) << g.InputBits();
  ASSERT_TRUE(X("keyup Left"));
  ::PostMessageA(g.window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(Ends(qova, 10000));
}

}  // namespace
}  // namespace qova::e2e
