// A cocktail table's two sides: the side that is up moves the game, from its
// controller or its keys; coins, starts and the exit come from both; the
// two players never share a controller; without cocktail mode player 2's
// lines change nothing. Against the fake system, with the game's cells in
// its memory.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "bridge/poll.h"
#include "control/app.h"
#include "gamemem/game_map.h"
#include "gamemem/high_scores.h"
#include "joystick/presence.h"
#include "settings/run_log.h"
#include "tests/common/default_config.h"
#include "tests/unit/fake_cabinet.h"
#include "tests/unit/joystick_states.h"

namespace qova {
namespace {

using cabinet::EndsAfter;
using fake::FakeSystem;

constexpr ProcessId kGamePid = 100;
constexpr int kLeft = 37;                                       // player 1's left
constexpr int kW = 87, kS = 83, kA = 65, kD = 68, kG = 71, kH = 72;  // player 2's keys
// The editor's default buttons, which player 2's controller shares.
constexpr int kCoinButton = 6, kStart1Button = 7, kExitButton = 4;

JoystickState Pad(std::int32_t x, std::int32_t y, std::initializer_list<int> held = {}) {
  return fixtures::JoyReading(x, y, fixtures::kCentred, held);
}
const JoystickState kCentre = Pad(5000, 5000);
const JoystickState kStickUp = Pad(5000, 1000);    // 1
const JoystickState kStickDown = Pad(5000, 9000);  // 2

// A game attached with its cells mapped; qova set up with `pads` controllers
// attached, player 1's on JoyId `joy1`, player 2's on JoyId2 `joy2`.
struct Table {
  explicit Table(int pads, int joy1, int joy2, bool cocktail = true) {
    auto& memory = mem();
    for (const Cell& c : cells::kAll) memory.Map(c.address, c.type == CellType::kText ? 20 : 4);
    memory.Map(cells::ActivePlayer.address, kTableEnd - cells::ActivePlayer.address);
    sys.controllers.resize(static_cast<std::size_t>(pads));
    for (auto& c : sys.controllers) c.state = kCentre;
    settings = DefaultSettings();
    settings.Cocktail = cocktail;
    settings.JoyId = joy1;
    settings.JoyId2 = joy2;
    settings.Key2U = kW;
    settings.Key2D = kS;
    settings.Key2L = kA;
    settings.Key2R = kD;
    settings.Key2J = kG;
    settings.Key2F = kH;
  }
  void Start() {
    app.UseSettings(settings);
    cabinet::GameInFront(sys, app, kGamePid);
    app.loadJoystick();
    app.game().BindMemory(kGamePid);
    app.game().cocktail() = {0, 128, 0};
  }
  fake::FakeMemory& mem() { return sys.processes[kGamePid].memory; }
  std::int16_t InputBits() { return mem().Get<std::int16_t>(cells::InputBits.address); }
  void Active(std::uint8_t player) { mem().Set<std::uint8_t>(cells::ActivePlayer.address, player); }
  // One poll tick `ms` after the last; true when it ended the run.
  bool Tick(std::int64_t ms = 1) {
    sys.now_ms += ms;
    return EndsAfter(sys, app, [&] { app.TimWFExit_Timer(); }).has_value();
  }
  // The user moves controller `n` (1-based place); the next event pump
  // handles it. True when that ended the run.
  bool Move(int n, const JoystickState& state) {
    sys.MoveController(n, state);
    return EndsAfter(sys, app, [&] { sys.PumpEvents(); }).has_value();
  }
  const Controller& player(PlayerUp p) { return app.controller(p); }

  FakeSystem sys;
  App app{sys.platform(), "C:\\cab"};
  SettingsRecord settings;
};

TEST(CocktailControlsTest, TheSideThatIsUpMovesTheGameFromItsControllerOrItsKeys) {
  // Both sides hold everything at once: player 1 Left on the keys and the
  // stick up on the pad, player 2 Right on the keys and the stick down on
  // the pad; the word says who it came from.
  struct Case {
    const char* what;
    int pads, joy1, joy2;
    std::int16_t one, two;  // what player 1's side and player 2's give
  } cases[] = {
      {"keys on both sides", 0, 0, 0, 4, 8},
      {"player 1's pad, player 2's keys", 1, 1, 0, 1, 8},
      {"player 1's keys, player 2's pad", 1, 0, 1, 4, 2},
      {"pads on both sides", 2, 1, 2, 1, 2},
      {"pads on both sides, numbered the other way", 2, 2, 1, 1, 2},
  };
  // ActivePlayer as the game sets it; any value but 0 and 1 leaves the
  // side that is up as it was.
  const struct {
    std::uint8_t active;
    bool two_up;
  } steps[] = {{0, false}, {1, true}, {2, true}, {0, false}, {200, false}, {1, true}, {0, false}};
  for (const Case& c : cases) {
    Table t(c.pads, c.joy1, c.joy2);
    if (c.joy1 > 0) t.sys.controllers[static_cast<std::size_t>(c.joy1 - 1)].state = kStickUp;
    if (c.joy2 > 0) t.sys.controllers[static_cast<std::size_t>(c.joy2 - 1)].state = kStickDown;
    t.sys.held = {kLeft, kD};
    t.Start();
    // Every controller signals a change, the other side's too; then a tick.
    auto changes = [&] {
      for (int n = 1; n <= c.pads; ++n)
        if (t.Move(n, t.sys.controllers[static_cast<std::size_t>(n - 1)].state)) return false;
      return !t.Tick();
    };
    ASSERT_TRUE(changes());
    EXPECT_EQ(t.InputBits(), c.one) << c.what << ": player 1 starts";
    for (const auto& step : steps) {
      const std::int16_t expected = step.two_up ? c.two : c.one;
      t.Active(step.active);
      ASSERT_FALSE(t.Tick());
      EXPECT_EQ(t.InputBits(), expected) << c.what << ", ActivePlayer " << int{step.active} << ": at once";
      ASSERT_TRUE(changes());
      EXPECT_EQ(t.InputBits(), expected) << c.what << ", ActivePlayer " << int{step.active} << ": and after";
    }
  }
}

TEST(CocktailControlsTest, EachOfPlayer2sKeysMovesTheGameOnlyWhileTheyAreUp) {
  const struct {
    int key;
    std::int16_t bit;
  } keys[] = {{kW, 1}, {kS, 2}, {kA, 4}, {kD, 8}, {kG, 32}, {kH, 64}};
  Table t(0, 0, 0);
  t.Start();
  for (const auto& k : keys) {
    t.sys.held = {k.key};
    t.Active(0);
    ASSERT_FALSE(t.Tick());
    EXPECT_EQ(t.InputBits(), 0) << k.key << " with player 1 up";
    t.Active(1);
    ASSERT_FALSE(t.Tick());
    EXPECT_EQ(t.InputBits(), k.bit) << k.key << " with player 2 up";
  }
  // Player 1's keys while player 2 is up: nothing.
  t.sys.held = {kLeft};
  ASSERT_FALSE(t.Tick());
  EXPECT_EQ(t.InputBits(), 0);
}

TEST(CocktailControlsTest, CoinsStartsAndTheExitWorkFromEitherPadWhoeverIsUp) {
  for (std::uint8_t active : {std::uint8_t{0}, std::uint8_t{1}}) {
    for (int pad : {1, 2}) {
      const std::string what = "pad " + std::to_string(pad) + ", ActivePlayer " + std::to_string(active);
      Table t(2, 1, 2);
      t.Start();
      t.Active(active);
      ASSERT_FALSE(t.Tick());
      ASSERT_FALSE(t.Move(pad, Pad(5000, 5000, {kCoinButton})));
      EXPECT_TRUE(t.sys.synthetic.count(0x43)) << what << ": coin";
      ASSERT_FALSE(t.Move(pad, Pad(5000, 5000, {kStart1Button})));
      EXPECT_FALSE(t.sys.synthetic.count(0x43)) << what << ": coin let go";
      EXPECT_TRUE(t.sys.synthetic.count(0x31)) << what << ": start 1";
      ASSERT_FALSE(t.Move(pad, kCentre));
      EXPECT_FALSE(t.sys.synthetic.count(0x31)) << what << ": start let go";
      EXPECT_TRUE(t.Move(pad, Pad(5000, 5000, {kExitButton}))) << what << ": the exit";
    }
  }
}

TEST(CocktailControlsTest, ACoinHeldOnOnePadStaysDownWhileTheOtherPadChanges) {
  Table t(2, 1, 2);
  t.Start();
  ASSERT_FALSE(t.Move(2, Pad(5000, 5000, {kCoinButton})));
  ASSERT_FALSE(t.Move(1, kStickUp));
  ASSERT_FALSE(t.Tick());
  EXPECT_TRUE(t.sys.synthetic.count(0x43)) << "player 1's pad holds no coin; player 2's does";
  ASSERT_FALSE(t.Move(2, kCentre));
  EXPECT_FALSE(t.sys.synthetic.count(0x43));
}

TEST(CocktailControlsTest, WithoutCocktailModePlayer2sLinesChangeNothing) {
  Table t(1, 0, 1, /*cocktail=*/false);
  t.sys.controllers[0].state = Pad(5000, 9000, {kCoinButton});
  t.Start();
  EXPECT_EQ(t.sys.listings, 0) << "the second controller is not even looked at";
  EXPECT_FALSE(t.player(PlayerUp::kTwo).opened());
  EXPECT_FALSE(t.sys.synthetic.count(0x43)) << "its coin button does nothing";
  for (std::uint8_t active : {std::uint8_t{0}, std::uint8_t{1}}) {
    t.Active(active);
    t.sys.held = {kD, kG};
    ASSERT_FALSE(t.Tick());
    EXPECT_EQ(t.InputBits(), 0) << "player 2's keys, ActivePlayer " << int{active};
    t.sys.held = {kLeft};
    ASSERT_FALSE(t.Tick());
    EXPECT_EQ(t.InputBits(), 4) << "player 1's keys, ActivePlayer " << int{active};
  }
  EXPECT_EQ(t.mem().Get<std::uint8_t>(cells::ScreenRotation.address), 0) << "nor is the screen turned";
}

TEST(CocktailControlsTest, Player2NeverTakesPlayer1sController) {
  constexpr int kMissing = -1, kNone = 0;
  struct Case {
    int attached, joy1, joy2;
    int one, two;  // the controller each opened; kMissing: looked for; kNone: none wanted
  } cases[] = {
      {2, 1, 2, 1, 2},         {2, 2, 1, 2, 1},
      {1, 1, 2, 1, kMissing},  // lowered to the last attached, which is player 1's
      {2, 1, 1, 1, 2},         // the same number: the one left
      {2, 2, 5, 2, 1},         {3, 3, 16, 3, 1},        {3, 1, 16, 1, 3},
      {1, 0, 1, kNone, 1},     {1, 1, 0, 1, kNone},
      {0, 1, 2, kMissing, kMissing},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.joy1) + " and " + std::to_string(c.joy2) + " of " +
                             std::to_string(c.attached);
    Table t(c.attached, c.joy1, c.joy2);
    t.Start();
    for (auto [side, want] : {std::pair{PlayerUp::kOne, c.one}, {PlayerUp::kTwo, c.two}}) {
      const Controller& p = t.player(side);
      EXPECT_EQ(p.missing(), want == kMissing) << what;
      EXPECT_EQ(p.opened(), want > 0) << what;
      if (want > 0) {
        EXPECT_EQ(p.JoyId(), want) << what;
      }
    }
    EXPECT_EQ(t.sys.messages.size(), c.attached == 0 ? 1u : 0u) << what << ": the box, once";
    if (c.two == kMissing && c.attached > 0) {
      EXPECT_TRUE(t.sys.Logged("player 2's joystick " + std::to_string(c.joy2) +
                               ": the controller it chooses is the other player's"))
          << what;
    }
  }
}

// What the log says at start of each player's controller, in its own words
// and order: a player whose choice fell on the other's takes the one left,
// or their keys drive; none attached is said for each, with one box; a path
// stored that no controller has. Only the controller's lines count here.
TEST(CocktailControlsTest, TheStartSaysHowEachPlayersChoiceWent) {
  struct Case {
    const char* what;
    int attached, joy1, joy2;
    bool cocktail;
    std::string path2;  // JoyPath2
    std::vector<std::string> lines;
  } cases[] = {
      {"the same number with two attached: player 2 takes the one left", 2, 1, 1, true, "",
       {"controller: player 2's joystick 1: the controller it chooses is the other player's; joystick 2, the one "
        "left, is used in its place"}},
      {"one attached, player 1's: player 2's keys drive", 1, 1, 2, true, "",
       {"controller: player 2's joystick 2: the controller it chooses is the other player's; player 2's keys drive "
        "the game until another arrives"}},
      {"none attached on a cocktail table: each player's keys", 0, 1, 2, true, "",
       {"controller: player 1's joystick 1: none attached; player 1's keys drive the game until one arrives",
        "controller: player 2's joystick 2: none attached; player 2's keys drive the game until one arrives"}},
      {"none attached on an upright: the keyboard", 0, 1, 0, false, "",
       {"controller: none attached; the keyboard drives the game until one arrives"}},
      {"player 2's path not attached: by its number", 2, 1, 2, true, "\\\\?\\hid#gone",
       {"controller: player 2: no controller attached has the device path stored with JoyId2 2 (\\\\?\\hid#gone); "
        "joystick 2 is used by its number"}},
      {"each player's own by number: nothing to say", 2, 1, 2, true, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table t(c.attached, c.joy1, c.joy2, c.cocktail);
    t.settings.JoyPath2 = c.path2;
    t.Start();
    std::vector<std::string> lines;
    for (const std::string& line : t.sys.journal)
      if (line.starts_with(runlog::kController)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(t.sys.messages.size(), c.attached == 0 ? 1u : 0u) << "the box, once";
  }
}

// Twin pads on a cocktail table, player 1's stored at one port and player
// 2's at another, in every order of arrival: each player ends with their
// own, whoever came first, and while one is away or cannot be opened that
// player's keys move their side.
TEST(CocktailControlsTest, EachPlayerEndsWithTheirOwnPadWhateverComesFirst) {
  const std::string kPort3 = "\\\\?\\hid#vid_16c0&pid_05e1#port3", kPort4 = "\\\\?\\hid#vid_16c0&pid_05e1#port4";
  struct Case {
    const char* what;
    bool twos_first;                  // player 2's pad in the first place
    std::array<bool, 2> at_start;     // each player's pad plugged in at start
    bool refused;                     // player 1's cannot be created at first
    std::array<int, 2> after_start;   // whose pad each player has: 1, 2, or 0 for none
  } cases[] = {
      {"both there", false, {true, true}, false, {1, 2}},
      {"both there, listed the other way round", true, {true, true}, false, {1, 2}},
      {"player 1's late", false, {false, true}, false, {0, 2}},
      {"player 1's late, listed after player 2's", true, {false, true}, false, {0, 2}},
      {"player 2's late", false, {true, false}, false, {1, 0}},
      {"player 2's late, listed before player 1's", true, {true, false}, false, {1, 0}},
      {"player 1's cannot be opened at first", false, {true, true}, true, {0, 2}},
  };
  for (const Case& c : cases) {
    Table t(2, 1, 2);
    const std::size_t place1 = c.twos_first ? 1 : 0, place2 = 1 - place1;
    const std::array<std::size_t, 2> place_of{place1, place2};
    t.sys.controllers[place1].path = kPort3;
    t.sys.controllers[place2].path = kPort4;
    t.settings.JoyPath = kPort3;
    t.settings.JoyPath2 = kPort4;
    for (std::size_t p = 0; p < 2; ++p) t.sys.controllers[place_of[p]].plugged = c.at_start[p];
    t.sys.controllers[place1].create_fails = c.refused;
    t.Start();
    // Whose pad player `p` (0, 1) drives now.
    auto whose = [&](std::size_t p) {
      const Controller& pad = t.player(p == 0 ? PlayerUp::kOne : PlayerUp::kTwo);
      if (!pad.drives()) return 0;
      if (pad.instance() == FakeSystem::InstanceAt(place1)) return 1;
      return pad.instance() == FakeSystem::InstanceAt(place2) ? 2 : -1;
    };
    EXPECT_EQ(whose(0), c.after_start[0]) << c.what << ": player 1's after start";
    EXPECT_EQ(whose(1), c.after_start[1]) << c.what << ": player 2's after start";
    // Their keys move the side of a player without a pad.
    for (std::uint8_t side : {std::uint8_t{0}, std::uint8_t{1}}) {
      if (c.after_start[side] != 0) continue;
      t.Active(side);
      t.sys.held = {side == 0 ? kLeft : kA};
      ASSERT_FALSE(t.Tick());
      EXPECT_EQ(t.InputBits(), 4) << c.what << ": the keys of player " << side + 1;
      t.sys.held = {};
    }
    // The late one plugged in, the refused one taken now: the looks find them.
    for (std::size_t p = 0; p < 2; ++p)
      if (!c.at_start[p]) t.sys.PlugController(static_cast<int>(place_of[p]) + 1, kCentre);
    t.sys.controllers[place1].create_fails = false;
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(t.Tick(kJoyLookIntervalMs));
    EXPECT_EQ(whose(0), 1) << c.what << ": player 1's own in the end";
    EXPECT_EQ(whose(1), 2) << c.what << ": player 2's own in the end";
    // Each pad moves its own player's side.
    t.Active(0);
    ASSERT_FALSE(t.Tick());
    ASSERT_FALSE(t.Move(static_cast<int>(place1) + 1, kStickUp));
    EXPECT_EQ(t.InputBits(), 1) << c.what << ": player 1's pad, player 1 up";
    t.Active(1);
    ASSERT_FALSE(t.Tick());
    ASSERT_FALSE(t.Move(static_cast<int>(place2) + 1, kStickDown));
    EXPECT_EQ(t.InputBits(), 2) << c.what << ": player 2's pad, player 2 up";
  }
}

// A listing that could not tell a pad's path (DirectInput refused it) lets
// player 1's number take it; once a listing tells the path stored for
// player 2, player 2 wins it back at once, and player 1 takes the pad left.
TEST(CocktailControlsTest, APathLearntLateWinsItsPadFromTheOtherPlayer) {
  const std::string kPort4 = "\\\\?\\hid#vid_16c0&pid_05e1#port4";
  Table t(2, 1, 2);
  t.settings.JoyPath2 = kPort4;
  t.sys.controllers[0].path = "";  // player 2's pad, its path not told
  t.sys.controllers[1].plugged = false;
  t.Start();
  ASSERT_TRUE(t.player(PlayerUp::kOne).drives());
  ASSERT_TRUE(t.player(PlayerUp::kTwo).missing());
  t.sys.controllers[0].path = kPort4;
  t.sys.PlugController(2, kCentre);
  ASSERT_FALSE(t.Tick(kJoyLookIntervalMs));
  EXPECT_EQ(t.player(PlayerUp::kTwo).instance(), FakeSystem::InstanceAt(0)) << "player 2's own";
  EXPECT_EQ(t.player(PlayerUp::kOne).instance(), FakeSystem::InstanceAt(1)) << "the one left";
  EXPECT_TRUE(t.player(PlayerUp::kOne).drives());
  EXPECT_TRUE(t.sys.Logged("controller: player 1's joystick 1 goes to the other player, whose line chooses it; player 1's "
                           "keys drive the game until another arrives"));
  t.Active(1);
  ASSERT_FALSE(t.Tick());
  ASSERT_FALSE(t.Move(1, kStickDown));
  EXPECT_EQ(t.InputBits(), 2) << "player 2's pad moves player 2's side";
}

TEST(CocktailControlsTest, AMissingPlayer2IsLookedForAndTakesTheNextControllerPluggedIn) {
  Table t(2, 1, 2);
  t.sys.controllers[1].plugged = false;
  t.Start();
  ASSERT_TRUE(t.player(PlayerUp::kTwo).missing());
  t.Active(1);
  t.sys.held = {kD};
  ASSERT_FALSE(t.Tick());
  EXPECT_EQ(t.InputBits(), 8) << "player 2's keys meanwhile";
  t.sys.PlugController(2, kStickDown);
  t.sys.TellDeviceChange();
  ASSERT_FALSE(t.Tick());
  ASSERT_FALSE(t.player(PlayerUp::kTwo).missing());
  EXPECT_EQ(t.player(PlayerUp::kTwo).JoyId(), 2);
  EXPECT_EQ(t.InputBits(), 2) << "player 2's pad drives at once";
  EXPECT_TRUE(t.sys.Logged("player 2's joystick 2 is back (the system told of a device change)"));
}

TEST(CocktailControlsTest, APlayerWhosePadIsLostNeverTakesTheOthersAndGetsTheirOwnBack) {
  Table t(2, 1, 2);
  t.sys.controllers[0].state = kStickUp;
  t.sys.controllers[1].state = kStickDown;
  t.Start();
  t.sys.held = {kLeft};
  ASSERT_FALSE(t.Move(1, kStickUp));
  ASSERT_EQ(t.InputBits(), 1);
  t.sys.UnplugController(1);
  ASSERT_FALSE(t.Move(2, kStickDown));
  ASSERT_TRUE(t.player(PlayerUp::kOne).missing());
  EXPECT_TRUE(t.sys.Logged("player 1's joystick 1 lost; player 1's keys drive the game until it is back"));
  ASSERT_FALSE(t.Tick());
  EXPECT_EQ(t.InputBits(), 4) << "player 1's keys meanwhile";
  // Looks enough to list afresh: the only one listed is player 2's.
  t.sys.TellDeviceChange();
  for (int i = 0; i < 6; ++i) ASSERT_FALSE(t.Tick(kJoyLookIntervalMs));
  EXPECT_TRUE(t.player(PlayerUp::kOne).missing()) << "player 2's is not player 1's";
  EXPECT_EQ(t.InputBits(), 4);
  EXPECT_EQ(t.player(PlayerUp::kTwo).JoyId(), 2);
  t.sys.PlugController(1, kStickUp);
  t.sys.TellDeviceChange();
  ASSERT_FALSE(t.Tick());
  ASSERT_FALSE(t.player(PlayerUp::kOne).missing());
  EXPECT_EQ(t.InputBits(), 1) << "player 1's own pad, back";
}

// A game that crashes while player 2 is up is started again facing player
// 1: the new game's picture, the bezel and the side that plays all start
// from player 1, whatever the crashed game left.
TEST(CocktailControlsTest, AGameAttachedAgainStartsWithPlayer1Up) {
  cabinet::FakeCabinet cab;
  cab.sys.PutPicture(cabinet::kFolder + "\\bezel.jpg", {1600, 1200});
  fixtures::ConfigLines cfg;
  cfg.at(SettingsField::Cocktail) = "True";
  cfg.at(SettingsField::RestartGame) = "True";
  cfg.at(SettingsField::Key2L) = std::to_string(kA);
  cab.Config(cfg.Bytes());
  ASSERT_TRUE(cab.StartAndAttach());
  auto tick = [&] { return cab.RunUntil([&, until = cab.sys.now_ms + 20] { return cab.sys.now_ms >= until; }); };
  cab.mem().Set<std::uint8_t>(cells::ActivePlayer.address, 1);
  ASSERT_TRUE(tick());
  ASSERT_EQ(cab.sys.picture_turn, PictureTurn::kHalfAround) << "player 2 up";
  cab.sys.held = {kA};
  ASSERT_TRUE(tick());
  ASSERT_EQ(cab.mem().Get<std::int16_t>(cells::InputBits.address), 4) << "player 2's keys move the game";

  // It crashes; the new game's cells are its own, ActivePlayer 0.
  const ProcessId first = cab.game;
  cab.sys.processes[first].running = false;
  cab.sys.processes[first].exit_code = 0xC0000005;
  cab.sys.windows.erase(cabinet::kGame);
  ASSERT_TRUE(cab.RunUntil([&] { return cab.game != first; }));
  ASSERT_TRUE(cab.RunUntil([&] { return cab.app.phase() == Phase::kAttached && cab.app.game().GameMem(); }));
  EXPECT_EQ(cab.sys.picture_turn, PictureTurn::kUpright) << "the bezel faces player 1 again";
  EXPECT_EQ(cab.app.game().cocktail().up, PlayerUp::kOne);
  ASSERT_TRUE(tick());
  EXPECT_EQ(cab.mem().Get<std::int16_t>(cells::InputBits.address), 0) << "player 2's keys no longer move it";
  cab.sys.held = {kLeft};
  ASSERT_TRUE(tick());
  EXPECT_EQ(cab.mem().Get<std::int16_t>(cells::InputBits.address), 4) << "player 1's do";
}

// One rule for both players over the listing: a stored path wins its pad
// whoever held it, a player's own pad is kept wherever it is listed, the
// number chooses next (player 1 first), and a player still without takes
// one left; never the same for both.
TEST(CocktailControlsTest, BothPlayersControllersAreChosenTogether) {
  auto pad = [](std::uint8_t n) {
    ControllerEntry e;
    e.instance[0] = n;
    e.product = "Arcade Stick";
    e.path = "\\\\?\\hid#port" + std::to_string(n);
    return e;
  };
  // Player 1's pad, player 2's, and one of neither.
  const ControllerEntry a = pad(1), b = pad(2), c = pad(3);
  const PadWanted one{1, a.path, std::nullopt}, two{2, b.path, std::nullopt};
  auto wanted = [](std::int32_t joy_id, std::string path = "", std::optional<JoyInstance> last = std::nullopt) {
    return PadWanted{joy_id, std::move(path), last};
  };
  constexpr PadChoice kNone{};
  struct Case {
    const char* what;
    std::vector<ControllerEntry> listed;
    PadWanted one, two;
    PadChoice chosen1, chosen2;
  } cases[] = {
      {"twins as stored", {a, b}, one, two, {1, PadBy::kPath}, {2, PadBy::kPath}},
      {"twins swapped", {b, a}, one, two, {2, PadBy::kPath}, {1, PadBy::kPath}},
      {"player 1's late: player 2 has theirs", {b}, one, two, kNone, {1, PadBy::kPath}},
      {"player 1's arrives", {b, a}, one, wanted(2, b.path, b.instance), {2, PadBy::kPath}, {1, PadBy::kPath}},
      {"player 2's late", {a}, one, two, {1, PadBy::kPath}, kNone},
      {"a path wins its pad from the other's own",
       {b, a},
       wanted(1, "", b.instance),
       two,
       {2, PadBy::kFree},
       {1, PadBy::kPath}},
      {"one pad for two players, nobody's path", {c}, wanted(1), wanted(1), {1, PadBy::kNumber}, kNone},
      {"one pad for two players, player 2's path", {b}, wanted(1), wanted(1, b.path), kNone, {1, PadBy::kPath}},
      {"the same number with two pads", {a, b}, wanted(1), wanted(1), {1, PadBy::kNumber}, {2, PadBy::kFree}},
      {"both keep their own behind a newcomer",
       {c, a, b},
       wanted(1, "", a.instance),
       wanted(2, "", b.instance),
       {2, PadBy::kLast},
       {3, PadBy::kLast}},
      {"no paths, player 2's first at boot, player 1's arrives before it",
       {a, b},
       wanted(1, "", b.instance),
       wanted(2),
       {2, PadBy::kLast},
       {1, PadBy::kFree}},
      {"a number past the count", {a, b}, wanted(5), PadWanted{}, {2, PadBy::kLowered}, kNone},
      {"the number falls on the other's own: the one left", {c, b}, wanted(2), wanted(1, "", b.instance),
       {1, PadBy::kFree}, {2, PadBy::kLast}},
      {"only the other's own is left", {a}, wanted(2), wanted(1, "", a.instance), kNone, {1, PadBy::kLast}},
      {"both stored the same path: player 1's", {a, b}, wanted(1, a.path), wanted(2, a.path), {1, PadBy::kPath},
       {2, PadBy::kNumber}},
      {"without cocktail mode player 2 takes nothing", {b, a}, one, wanted(0, b.path), {2, PadBy::kPath}, kNone},
      {"none attached", {}, one, two, kNone, kNone},
  };
  for (const Case& k : cases) {
    const std::array<PadChoice, 2> chosen = ChooseControllers(k.listed, {k.one, k.two});
    EXPECT_EQ(chosen[0], k.chosen1) << k.what << ": player 1's is " << chosen[0].n;
    EXPECT_EQ(chosen[1], k.chosen2) << k.what << ": player 2's is " << chosen[1].n;
  }
  // A stand-in is chosen afresh at each listing; a player's own is kept.
  EXPECT_FALSE(StandsIn({1, PadBy::kPath}, a.path));
  EXPECT_FALSE(StandsIn({1, PadBy::kNumber}, ""));
  EXPECT_TRUE(StandsIn({1, PadBy::kNumber}, a.path)) << "its path may still come";
  EXPECT_TRUE(StandsIn({2, PadBy::kLowered}, ""));
  EXPECT_TRUE(StandsIn({2, PadBy::kFree}, ""));
}

}  // namespace
}  // namespace qova
