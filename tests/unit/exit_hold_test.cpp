// Hold to exit: the rule alone, where its bar goes, and the cabinet with a
// hold time, its keys, buttons and Escape, against the fake system.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/app.h"
#include "control/exit_hold.h"
#include "settings/run_log.h"
#include "tests/unit/fake_cabinet.h"
#include "tests/unit/joystick_states.h"

namespace qova {
namespace {

using cabinet::FakeCabinet;

// One look of a table: the time, whether the control is held, and what the
// rule must answer.
struct Look {
  // Time on one clock for the whole case, not the gap since the look before; the looks of a case
  // must be listed in rising order.
  std::int64_t at_ms;
  bool held;
  bool exit;
  // Empty means the rule must ask for no bar at all, which differs from 0.0, a bar that has just
  // begun.
  std::optional<double> bar;
};

struct Case {
  const char* name;
  std::int64_t hold_ms;
  std::vector<Look> looks;
  // Held as it was first read, before the looks.
  bool held_first = false;
};

TEST(ExitHoldTest, TheControlCountsOnlyOnceHeldForItsTime) {
  const Case cases[] = {
      {"no hold time: at once, as without the rule", 0, {{0, false, false, {}}, {1, true, true, {}}}},
      {"no hold time: held on, it counts once", 0, {{0, true, true, {}}, {1, true, false, {}}, {2, false, false, {}},
                                                    {3, true, true, {}}}},
      {"no hold time: stuck at start, nothing until let go and pressed again",
       0,
       {{0, true, false, {}}, {600000, true, false, {}}, {600001, false, false, {}}, {600002, true, true, {}}},
       true},
      {"a tap fills a little and is forgotten",
       2000,
       {{0, false, false, {}}, {10, true, false, 0.0}, {110, true, false, 0.05}, {120, false, false, {}},
        {5000, false, false, {}}}},
      {"a hold fills the bar and ends the run",
       2000,
       {{0, false, false, {}}, {10, true, false, 0.0}, {1010, true, false, 0.5}, {2009, true, false, 0.9995},
        {2010, true, true, 1.0}}},
      {"a hold let go early starts again from nothing",
       1000,
       {{0, false, false, {}}, {10, true, false, 0.0}, {900, false, false, {}}, {1000, true, false, 0.0},
        {1999, true, false, 0.999}, {2000, true, true, 1.0}}},
      {"held on after the bar filled never counts again until let go",
       1000,
       {{0, false, false, {}}, {10, true, false, 0.0}, {1010, true, true, 1.0}, {1011, true, false, {}},
        {60000, true, false, {}}, {60001, false, false, {}}, {60002, true, false, 0.0},
        {61002, true, true, 1.0}}},
      {"stuck at start: nothing until let go and held again",
       1000,
       {{0, true, false, {}}, {5000, true, false, {}}, {600000, true, false, {}}, {600001, false, false, {}},
        {600002, true, false, 0.0}, {601002, true, true, 1.0}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExitHold hold(c.hold_ms);
    EXPECT_EQ(hold.FirstReading(exit_control::kKeys, c.held_first ? exit_control::kKeys : 0u),
              c.held_first ? exit_control::kKeys : 0u);
    for (const Look& look : c.looks) {
      SCOPED_TRACE(look.at_ms);
      const ExitHold::Step step = hold.Look(look.held, look.at_ms);
      EXPECT_EQ(step.exit, look.exit);
      ASSERT_EQ(step.bar.has_value(), look.bar.has_value());
      if (look.bar) {
        EXPECT_NEAR(*step.bar, *look.bar, 1e-9);
      }
    }
  }
}

// Each control stuck at its first reading waits for its own release; the
// others count meanwhile, whatever the hold time.
TEST(ExitHoldTest, AStuckControlLeavesTheOthersFree) {
  using namespace exit_control;
  for (std::int64_t hold_ms : {0, 500}) {
    SCOPED_TRACE(hold_ms);
    ExitHold hold(hold_ms);
    EXPECT_EQ(hold.FirstReading(kKeys | kEscape, kKeys), kKeys) << "only the one held";
    EXPECT_EQ(hold.FirstReading(kButtons2, kButtons2), kButtons2) << "player 2's pad, as it arrives";
    EXPECT_TRUE(hold.MustLetGo(kKeys));
    EXPECT_FALSE(hold.MustLetGo(kEscape));
    EXPECT_FALSE(hold.Look(kKeys | kButtons2, 0).exit);
    EXPECT_FALSE(hold.Look(kKeys | kButtons2, 10000).exit) << "stuck ones never count";
    // Player 1's button, free from its first reading, counts at once
    // beside the stuck ones.
    ExitHold::Step step = hold.Look(kKeys | kButtons2 | kButtons, 10001);
    if (hold_ms > 0) step = hold.Look(kKeys | kButtons2 | kButtons, 10001 + hold_ms);
    EXPECT_TRUE(step.exit);
    // Player 2's let go is free again; the keys, still held, are not.
    ExitHold again(hold_ms);
    again.FirstReading(kKeys | kButtons2, kKeys | kButtons2);
    again.Look(kKeys, 0);
    EXPECT_FALSE(again.MustLetGo(kButtons2));
    EXPECT_TRUE(again.MustLetGo(kKeys));
    step = again.Look(kKeys | kButtons2, 1);
    if (hold_ms > 0) step = again.Look(kKeys | kButtons2, 1 + hold_ms);
    EXPECT_TRUE(step.exit);
  }
}

// What each look weighs of the controls read between the looks: Escape from
// its key-down on the backdrop for as long as it stays down (held with no
// key-down, the game has the keys), or stuck as the run started until it is
// let go; each player's buttons as their controller's last change left
// them, let go when it goes.
TEST(ExitHoldTest, TheControlsAsTheLooksFindThem) {
  using namespace exit_control;
  struct Step {
    void (*before)(ExitHold&);  // what came since the last look; null: nothing
    bool exit_keys, escape;     // as read at the look
    unsigned controls;
  };
  const auto escape_down = [](ExitHold& h) { h.EscapeDown(); };
  const auto escape_stuck = [](ExitHold& h) { h.FirstReading(kEscape, kEscape); };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the exit keys as read", {{nullptr, true, false, kKeys}, {nullptr, false, false, 0}}},
      {"Escape held with no key-down on the backdrop", {{nullptr, false, true, 0}}},
      {"Escape from its key-down while it stays down",
       {{escape_down, false, true, kEscape}, {nullptr, true, true, kKeys | kEscape}, {nullptr, false, false, 0},
        {nullptr, false, true, 0}}},
      {"Escape stuck as the run starts, until let go",
       {{escape_stuck, false, true, kEscape}, {nullptr, false, true, kEscape}, {nullptr, false, false, 0},
        {nullptr, false, true, 0}}},
      {"player 2's buttons kept until their next change",
       {{[](ExitHold& h) { h.ButtonsHeld(1, true); }, false, false, kButtons2},
        {nullptr, false, false, kButtons2},
        {[](ExitHold& h) { h.ButtonsHeld(0, true); }, false, false, kButtons | kButtons2},
        {[](ExitHold& h) { h.ButtonsHeld(1, false); }, false, false, kButtons}}},
      {"a controller gone lets its buttons go",
       {{[](ExitHold& h) { h.ButtonsHeld(0, true); }, false, false, kButtons},
        {[](ExitHold& h) { h.ControllerGone(0); }, false, false, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExitHold hold(1000);
    std::int64_t now_ms = 0;
    for (const Step& step : c.steps) {
      if (step.before) step.before(hold);
      const unsigned controls = hold.Controls(step.exit_keys, step.escape);
      EXPECT_EQ(controls, step.controls) << "look at " << now_ms;
      hold.Look(controls, now_ms++);
    }
  }
}

// A controller's first reading is due once, for the reading that comes
// first, and not at all once the controller has gone.
TEST(ExitHoldTest, AControllersFirstReadingIsTakenOnce) {
  ExitHold hold;
  hold.FirstReadingDue(1, "as its controller arrives");
  EXPECT_EQ(hold.TakeFirstReading(0), "") << "player 1's is not due";
  EXPECT_EQ(hold.TakeFirstReading(1), "as its controller arrives");
  EXPECT_EQ(hold.TakeFirstReading(1), "") << "taken";
  hold.FirstReadingDue(0, "as the run starts");
  hold.ControllerGone(0);
  EXPECT_EQ(hold.TakeFirstReading(0), "");
}

TEST(ExitHoldTest, ItSaysWhenItWasLetGoEarly) {
  ExitHold tap(2000);
  tap.Look(false, 0);
  tap.Look(true, 100);
  EXPECT_EQ(tap.Look(false, 400).let_go_after_ms, 300);
  EXPECT_EQ(tap.Look(false, 401).let_go_after_ms, std::nullopt);
}

TEST(ExitHoldTest, TheBarLiesInTheWidestMarginTheGameLeaves) {
  const ScreenSize screen{1920, 1080};
  struct Place {
    const char* name;
    std::optional<Rect> game;
    Rect track;
    bool upright;
    PictureTurn facing = PictureTurn::kUpright;
  } places[] = {
      // 488 x 648 centred: 216 free below and above, 716 beside.
      {"beside a small game", Rect{716, 216, 1204, 864}, {349, 270, 367, 810}, true},
      {"below a wide game", Rect{0, 0, 1920, 900}, {480, 981, 1440, 999}, false},
      {"above a game at the bottom", Rect{0, 400, 1920, 1080}, {480, 191, 1440, 209}, false},
      {"right of a game at the left", Rect{0, 0, 1000, 1080}, {1451, 270, 1469, 810}, true},
      {"no margin: along the bottom", Rect{0, 0, 1920, 1080}, {480, 1044, 1440, 1062}, false},
      {"no game yet: along the bottom", std::nullopt, {480, 1044, 1440, 1062}, false},
      // Player 2 across the table sees the bar as player 1 does: on the
      // other side of the game, or along the top.
      {"beside a small game, turned", Rect{716, 216, 1204, 864}, {1553, 270, 1571, 810}, true, PictureTurn::kHalfAround},
      {"below a wide game, turned: the only margin", Rect{0, 0, 1920, 900}, {480, 981, 1440, 999}, false,
       PictureTurn::kHalfAround},
      {"right of a game at the left, turned", Rect{0, 0, 1000, 1080}, {1451, 270, 1469, 810}, true,
       PictureTurn::kHalfAround},
      {"no game yet, turned: along the top", std::nullopt, {480, 18, 1440, 36}, false, PictureTurn::kHalfAround},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    const ExitBar bar = PlaceExitBar(screen, p.game, p.facing);
    EXPECT_EQ(bar.track, p.track);
    EXPECT_EQ(bar.upright, p.upright);
    EXPECT_EQ(bar.turned, p.facing == PictureTurn::kHalfAround);
    if (p.game && !(*p.game == Rect{0, 0, 1920, 1080})) {
      const bool apart = bar.track.right <= p.game->left || bar.track.left >= p.game->right ||
                         bar.track.bottom <= p.game->top || bar.track.top >= p.game->bottom;
      EXPECT_TRUE(apart) << "clear of the game";
    }
  }
}

TEST(ExitHoldTest, TheBarFillsFromTheLeftOrFromTheBottom) {
  const ExitBar across{{100, 10, 300, 20}, false};
  EXPECT_EQ(FilledPart(across, 0.0), (Rect{100, 10, 100, 20}));
  EXPECT_EQ(FilledPart(across, 0.25), (Rect{100, 10, 150, 20}));
  EXPECT_EQ(FilledPart(across, 1.0), (Rect{100, 10, 300, 20}));
  const ExitBar upright{{10, 100, 20, 500}, true};
  EXPECT_EQ(FilledPart(upright, 0.5), (Rect{10, 300, 20, 500}));
  EXPECT_EQ(FilledPart(upright, 2.0), (Rect{10, 100, 20, 500})) << "never past its end";
  // Turned half around, from the right, or from the top down.
  const ExitBar across_turned{{100, 10, 300, 20}, false, true};
  EXPECT_EQ(FilledPart(across_turned, 0.0), (Rect{300, 10, 300, 20}));
  EXPECT_EQ(FilledPart(across_turned, 0.25), (Rect{250, 10, 300, 20}));
  const ExitBar upright_turned{{10, 100, 20, 500}, true, true};
  EXPECT_EQ(FilledPart(upright_turned, 0.5), (Rect{10, 100, 20, 300}));
  EXPECT_EQ(FilledPart(upright_turned, 2.0), (Rect{10, 100, 20, 500})) << "never past its end";
}

// The cabinet with a hold time, its game attached.
class HeldExit : public ::testing::Test {
 protected:
  void Start(std::int32_t hold_ms, const std::function<void(fixtures::ConfigLines&)>& edit = {}) {
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::ExitHoldMs) = std::to_string(hold_ms);
    if (edit) edit(cfg);
    cab.Config(cfg.Bytes());
    ASSERT_FALSE(cab.Load());
    ASSERT_EQ(cab.app.settings().ExitHoldMs, hold_ms);
    ASSERT_TRUE(cab.RunUntil([&] { return cab.app.phase() == Phase::kAttached; }));
    // The poll's first looks, before anything is pressed.
    ASSERT_TRUE(RunFor(10));
  }
  // The loop for `ms`; false when the run ended meanwhile.
  bool RunFor(int ms) {
    const std::int64_t until = cab.sys.now_ms + ms;
    return cab.RunUntil([&] { return cab.sys.now_ms >= until; });
  }
  FakeCabinet cab;
};

TEST_F(HeldExit, ATapOfTheExitKeyShowsTheBarAndHidesItAgain) {
  Start(2000);
  cab.sys.held.insert(27);
  ASSERT_TRUE(RunFor(300));
  ASSERT_TRUE(cab.sys.exit_bar.has_value()) << "the bar shows while it is held";
  const Rect track = cab.sys.exit_bar->first, filled = cab.sys.exit_bar->second;
  // Comparing areas works whichever way the bar lies.
  const auto area = [](const Rect& r) { return (r.right - r.left) * (r.bottom - r.top); };
  EXPECT_GT(area(filled), 0);
  EXPECT_LT(area(filled), area(track)) << "about 15 % of it";
  // A few pixels each time, not every tick.
  EXPECT_LT(cab.sys.exit_bar_draws, 300);
  cab.sys.held.erase(27);
  ASSERT_TRUE(RunFor(5000)) << "let go early, the run goes on";
  EXPECT_FALSE(cab.sys.exit_bar.has_value());
  EXPECT_TRUE(cab.GameRunning());
  EXPECT_TRUE(cab.sys.Logged("exit hold: the exit control was let go after 0.3 s of 2 s: the run goes on"));
}

TEST_F(HeldExit, HeldForItsTimeTheExitKeyEndsTheRunInOrder) {
  Start(2000);
  cab.sys.held.insert(27);
  // Stops 10 ms short of the hold time, so the end can only come in the run below.
  ASSERT_TRUE(RunFor(1990));
  EXPECT_FALSE(cab.sys.Logged("end: "));
  const auto code = cab.sys.Run(cab.app);
  EXPECT_EQ(code, Code(ExitCode::kOrderly));
  EXPECT_TRUE(cab.TaskbarVisible());
  EXPECT_GE(cab.sys.now_ms, 2000);
  EXPECT_TRUE(cab.sys.Logged("end: the exit control"));
}

// Escape needs two things here: the key-down starts it counting, and the held state keeps it
// going. Both waits of 2000 are twice the hold time, so a wrongly counted hold would end the run
// within them.
TEST_F(HeldExit, EscapeOnTheBackdropCountsWhileItStaysDown) {
  Start(1000, [](fixtures::ConfigLines& cfg) { cfg.at(SettingsField::KeyExit) = "0"; });  // no exit key: Escape alone
  cab.sys.held.insert(27);
  cab.app.KeyDown(27);
  ASSERT_TRUE(RunFor(500));
  EXPECT_TRUE(cab.sys.exit_bar.has_value());
  cab.sys.held.erase(27);
  ASSERT_TRUE(RunFor(2000)) << "let go, Escape no longer counts";
  cab.sys.held.insert(27);
  ASSERT_TRUE(RunFor(2000)) << "held without a key-down on the backdrop, as while the game has the keys";
  EXPECT_FALSE(cab.sys.exit_bar.has_value());
  cab.app.KeyDown(27);
  EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly));
}

TEST_F(HeldExit, AnAndPairCountsOnlyWhileBothKeysAreHeld) {
  Start(1000, [](fixtures::ConfigLines& cfg) {
    cfg.at(SettingsField::KeyExit2) = "81";  // Q
    cfg.at(SettingsField::ExitKeysAnd) = "True";
  });
  cab.sys.held.insert(27);
  ASSERT_TRUE(RunFor(3000)) << "one of the pair";
  EXPECT_FALSE(cab.sys.exit_bar.has_value());
  // The hold starts with the second key. Had the 3000 ms of the first counted, the run would have
  // ended before this.
  cab.sys.held.insert(81);
  ASSERT_TRUE(RunFor(500));
  EXPECT_TRUE(cab.sys.exit_bar.has_value());
  EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly));
}

TEST_F(HeldExit, AnExitKeyHeldFromTheStartNeverEndsTheRunByItself) {
  cab.sys.held.insert(27);
  Start(1000);
  ASSERT_TRUE(RunFor(20000));
  EXPECT_FALSE(cab.sys.exit_bar.has_value());
  EXPECT_TRUE(cab.sys.Logged("exit hold: the exit control is held as the run starts"));
  cab.sys.held.erase(27);
  // The poll must see the key up. Without this run, the release and the new press would fall
  // between two looks and pass for one unbroken hold.
  ASSERT_TRUE(RunFor(10));
  cab.sys.held.insert(27);
  EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly));
}

// Without a hold time a stuck exit key never ends the run either: it is
// named in the log, and counts once let go and pressed again.
TEST_F(HeldExit, AnExitKeyHeldAsTheRunStartsWithNoHoldTimeCountsOncePressedAgain) {
  cab.sys.held.insert(27);
  Start(0);
  ASSERT_TRUE(RunFor(3000)) << "the game runs on";
  EXPECT_TRUE(cab.GameRunning());
  EXPECT_TRUE(cab.sys.Logged("exit hold: the exit control is held as the run starts (the exit key): it counts once "
                             "it is let go and pressed again"));
  cab.app.KeyDown(27);  // its repeat on the backdrop
  ASSERT_TRUE(RunFor(10)) << "still the stuck key";
  cab.sys.held.erase(27);
  ASSERT_TRUE(RunFor(10));
  cab.sys.held.insert(27);
  EXPECT_EQ(cab.sys.Run(cab.app), Code(ExitCode::kOrderly));
  EXPECT_TRUE(cab.sys.Logged("end: the exit control"));
}

// The exit buttons with a hold time: each player's, weighed on the ticks as
// the controller's last change left them.
TEST_F(HeldExit, TheExitButtonsCountOnlyOnceHeldForTheHoldTime) {
  for (int pad : {1, 2}) {
    SCOPED_TRACE(pad);
    FakeCabinet c;
    c.sys.controllers.resize(2);
    for (auto& controller : c.sys.controllers) controller.state = fixtures::JoyReading(5000, 5000, fixtures::kCentred);
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::ExitHoldMs) = "1000";
    cfg.at(SettingsField::JoyId) = " 1 ";
    cfg.at(SettingsField::Cocktail) = "True";
    cfg.at(SettingsField::JoyId2) = " 2 ";
    c.Config(cfg.Bytes());
    ASSERT_FALSE(c.Load());
    ASSERT_TRUE(c.RunUntil([&] { return c.app.phase() == Phase::kAttached; }));
    auto run_for = [&](int ms) {
      const std::int64_t until = c.sys.now_ms + ms;
      return c.RunUntil([&] { return c.sys.now_ms >= until; });
    };
    c.sys.MoveController(pad, fixtures::JoyReading(5000, 5000, fixtures::kCentred, {4}));
    ASSERT_TRUE(run_for(300));
    EXPECT_TRUE(c.sys.exit_bar.has_value()) << "the bar fills while it is held";
    c.sys.MoveController(pad, fixtures::JoyReading(5000, 5000, fixtures::kCentred));
    ASSERT_TRUE(run_for(3000)) << "let go early, the run goes on";
    EXPECT_FALSE(c.sys.exit_bar.has_value());
    EXPECT_TRUE(c.sys.Logged("exit hold: the exit control was let go after 0.3 s of 1 s: the run goes on"));
    c.sys.MoveController(pad, fixtures::JoyReading(5000, 5000, fixtures::kCentred, {4}));
    ASSERT_TRUE(run_for(900)) << "not yet its time";
    const std::int64_t pressed_ms = c.sys.now_ms - 900;
    EXPECT_EQ(c.sys.Run(c.app), Code(ExitCode::kOrderly));
    EXPECT_TRUE(c.sys.Logged("end: the exit control"));
    EXPECT_GE(c.sys.now_ms - pressed_ms, 1000);
  }
}

TEST_F(HeldExit, TheGamesKeysGoOnWhileTheExitIsHeld) {
  // A hold far longer than the 100 ms run below, so the exit cannot come first.
  Start(5000);
  cab.sys.held.insert(27);
  cab.sys.held.insert(37);  // Left
  ASSERT_TRUE(RunFor(100));
  // An exact match: Left must get through, and the held exit key must add no bit of its own.
  EXPECT_EQ(cab.mem().Get<std::int16_t>(cells::InputBits.address), 4);
}

// A cocktail table: while player 2 is up the bar is turned with the game's
// picture, the bar player 1 sees turned half around about the screen's
// centre, filling from its far end; it turns at once should the player up
// change during the hold.
TEST_F(HeldExit, TheBarTurnsWithThePictureForPlayer2) {
  Start(2000, [](fixtures::ConfigLines& cfg) { cfg.at(SettingsField::Cocktail) = "True"; });
  auto player_up = [&](std::uint8_t player) {
    cab.mem().Write(cells::ActivePlayer.address, &player, 1);
    return RunFor(5);
  };
  auto held_for = [&](int ms) {
    cab.sys.held.insert(27);
    const bool running = RunFor(ms);
    return running && cab.sys.exit_bar ? cab.sys.exit_bar : std::nullopt;
  };
  auto let_go = [&] {
    cab.sys.held.erase(27);
    return RunFor(10);
  };
  const auto player1 = held_for(300);
  ASSERT_TRUE(player1);
  ASSERT_TRUE(let_go());
  ASSERT_TRUE(player_up(1));
  const auto player2 = held_for(300);
  ASSERT_TRUE(player2);
  const ScreenSize screen = SizeOf(cab.app.screen());
  auto half_around = [&](const Rect& r) {
    return Rect{screen.width - r.right, screen.height - r.bottom, screen.width - r.left, screen.height - r.top};
  };
  EXPECT_EQ(player2->first, half_around(player1->first)) << "the track";
  EXPECT_EQ(player2->second, half_around(player1->second)) << "the part held so far";
  EXPECT_FALSE(player2->second == player1->second);

  // Player 1 up again while it is held: the bar faces them at once.
  ASSERT_TRUE(player_up(0));
  ASSERT_TRUE(cab.sys.exit_bar);
  EXPECT_EQ(cab.sys.exit_bar->first, player1->first);
  ASSERT_TRUE(let_go());
  EXPECT_FALSE(cab.sys.exit_bar);
}

}  // namespace
}  // namespace qova
