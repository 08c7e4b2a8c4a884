// The screen changing under a run: when the cabinet places everything again,
// and what it places where.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "control/attach.h"
#include "control/bezel.h"
#include "control/display_watch.h"
#include "settings/screen_choice.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

using Step = DisplayWatch::Step;

// The clock is walked one millisecond at a time up to 3000, so the first kPlace is caught at its
// exact time and a surplus one is counted. The storm's 200 ms gaps keep restarting the settling;
// without the kLatestMs limit the first placement would wait until after the change at 1200.
TEST(DisplayWatchTest, PlacesOnceTheChangesSettleAndNeverLaterThanASecondAfterTheFirst) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> changes;  // ms
    std::int64_t placed_at;
  } cases[] = {
      {"one change", {0}, DisplayWatch::kSettleMs},
      {"a second change restarts the settling", {0, 200}, 200 + DisplayWatch::kSettleMs},
      {"a storm of changes", {0, 200, 400, 600, 800, 1000, 1200}, DisplayWatch::kLatestMs},
  };
  for (const Case& c : cases) {
    DisplayWatch watch;
    std::optional<std::int64_t> placed;
    int places = 0;
    std::size_t next = 0;
    // The changes of this millisecond are handed over before Due is asked, so its answer already
    // takes them into account.
    for (std::int64_t now = 0; now <= 3000; ++now) {
      while (next < c.changes.size() && c.changes[next] == now) watch.Changed(c.changes[next++]);
      if (watch.Due(now) == Step::kPlace) {
        ++places;
        if (!placed) placed = now;
      }
    }
    // An empty optional equals no number, so a watch that never places fails here too.
    EXPECT_EQ(placed, c.placed_at) << c.name;
    // The storm's changes after its placement make one more.
    EXPECT_EQ(places, c.changes.back() >= c.placed_at ? 2 : 1) << c.name;
  }
}

// Sending the scale arms a single move: Due says kNone a millisecond before kScaleToMoveMs is
// over, kMoveGame exactly when it is, and kNone afterwards. A screen change drops the pending move
// and starts the settling in its place.
TEST(DisplayWatchTest, TheGameMovesAfterItsScaleUnlessTheScreenChangesAgain) {
  DisplayWatch watch;
  watch.ScaleSent(100);
  EXPECT_EQ(watch.Due(100 + DisplayWatch::kScaleToMoveMs - 1), Step::kNone);
  EXPECT_EQ(watch.Due(100 + DisplayWatch::kScaleToMoveMs), Step::kMoveGame);
  EXPECT_EQ(watch.Due(1000), Step::kNone) << "once";

  watch.ScaleSent(2000);
  watch.Changed(2010);
  // The dropped move would have been due 10 ms before this question, so kNone shows that it is
  // gone and not merely late. The check relies on kScaleToMoveMs being shorter than kSettleMs, or
  // the placement would answer here.
  EXPECT_EQ(watch.Due(2010 + DisplayWatch::kScaleToMoveMs), Step::kNone) << "measured against the old screen";
  EXPECT_EQ(watch.Due(2010 + DisplayWatch::kSettleMs), Step::kPlace);
}

class DisplayChangeTest : public ::testing::Test {
 protected:
  // The default settings: upright, windowed, bezel zoom 1.
  DisplayChangeTest() {
    t.sys.PutPicture(cabinet::kFolder + "\\bezel0.jpg", kPicture);
  }
  float ScaleCell() {
    float scale = 0;
    t.mem().Read(cells::DisplayScale.address, &scale, sizeof scale);
    return scale;
  }
  // Counts the journal lines that hold the text. The number is needed, not a yes or no, to catch
  // one change being handled twice.
  int Logged(const std::string& text) {
    int n = 0;
    for (const std::string& line : t.sys.journal) n += line.find(text) != std::string::npos;
    return n;
  }

  static constexpr PictureSize kPicture{1600, 1200};
  cabinet::FakeCabinet t;
};

// Expected places come from PlaceBezel, RescaleFactor and GameWindowPlace themselves. What is
// tested is that the app uses them with the new screen and in the right order, not their
// arithmetic.
TEST_F(DisplayChangeTest, TheBackdropTheBezelAndTheGameFollowTheNewScreen) {
  ASSERT_TRUE(t.StartAndAttach());
  const ScreenSize screen{1280, 720};
  t.sys.screen = screen;
  // The traces of the first placement are wiped, or the wait below would end at once on the
  // picture shown at the start.
  t.sys.covers_screen = false;
  t.sys.picture_shown.reset();
  t.app.OnDisplayChanged();
  const std::int64_t changed = t.sys.now_ms;

  ASSERT_TRUE(t.RunUntil([&] { return t.sys.picture_shown.has_value(); }));
  EXPECT_GE(t.sys.now_ms - changed, DisplayWatch::kSettleMs);
  EXPECT_TRUE(t.sys.covers_screen);
  EXPECT_EQ(t.sys.picture_shown, PlaceBezel(screen, kPicture, t.app.settings(), nullptr));
  EXPECT_FLOAT_EQ(ScaleCell(), RescaleFactor(true, screen, t.app.settings()));
  EXPECT_EQ(Logged("display: the screen changed, now 1280x720: the backdrop, the bezel and the game"), 1);

  // The game resizes itself to its new scale; then its window is moved.
  t.sys.windows[cabinet::kGame].rect = {0, 0, 400, 533};
  const Rect before = t.sys.windows[cabinet::kGame].rect;
  ASSERT_TRUE(t.RunUntil([&] { return !(t.sys.windows[cabinet::kGame].rect == before); }, 200));
  const std::optional<Point> place = GameWindowPlace(screen, before, t.app.settings());
  ASSERT_TRUE(place);
  // The move keeps the size the game took, 400 by 533, and changes its place alone.
  EXPECT_EQ(t.sys.windows[cabinet::kGame].rect, (Rect{place->x, place->y, place->x + 400, place->y + 533}));
  // The condition never holds, so the run goes on for the whole time given and a repeated
  // placement would show in the journal.
  t.RunUntil([] { return false; }, 3000);
  EXPECT_FALSE(t.app.EndRequested());
  EXPECT_EQ(Logged("display: "), 1) << "once per change";
}

}  // namespace
}  // namespace qova

namespace qova {
namespace {

// kTv and kTwin share their name and their size of 1280x720 and differ in path and position, so a
// choice by path can be told from one by name and size.
const MonitorInfo kDell{"DELL U2415", "\\\\?\\DISPLAY#DEL4093#5&1a2b3c&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
                        {0, 0, 1920, 1200}, true};
const MonitorInfo kTv{"SAMSUNG", "\\\\?\\DISPLAY#SAM0F99#5&1a2b3c&0&UID4357#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
                      {1920, 0, 3200, 720}, false};
// It lies left of the primary monitor, hence the negative edge; its width is still 0 - (-1280) =
// 1280.
const MonitorInfo kTwin{"SAMSUNG", "\\\\?\\DISPLAY#SAM0F99#5&9f9f9f&0&UID4360#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
                        {-1280, 0, 0, 720}, false};

// The result is an index into the list. A matching device path wins whatever the monitor's size is
// now; failing that, the same name and size will do. A bare size takes the first that has it, so
// 1280x720 gives 1 although 2 fits as well. An empty setting follows the primary flag, not the
// order.
TEST(ScreenChoiceTest, TheSettingNamesAMonitorByIdentityBySizeOrAsThePrimary) {
  const std::vector<MonitorInfo> attached = {kDell, kTv, kTwin};
  struct Case {
    const char* name;
    std::string setting;
    std::vector<MonitorInfo> monitors;
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"empty: the primary", "", attached, 0},
      {"empty, the primary listed last", "", {kTv, kDell}, 1},
      {"by identity", ScreenText(kTv), attached, 1},
      {"by identity: its twin of the same name and size is not it", ScreenText(kTwin), attached, 2},
      {"by identity in another mode", ScreenText(kTv), {kDell, {kTv.name, kTv.device_path, {1920, 0, 3200, 1024}, false}}, 1},
      {"re-plugged: a new path, the same name and size", ScreenText(kTv), {kDell, {kTv.name, "elsewhere", kTv.rect, false}}, 1},
      {"absent", ScreenText(kTv), {kDell}, std::nullopt},
      {"by size: the first of that size", "1280x720", attached, 1},
      {"by size, none that size", "800x600", attached, std::nullopt},
      {"nothing attached", "", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto wanted = ParseScreen(c.setting);
    ASSERT_TRUE(wanted) << c.name;
    EXPECT_EQ(ChooseMonitor(c.monitors, *wanted), c.chosen) << c.name;
  }
}

TEST(ScreenChoiceTest, OnlyTheSettingsFormsAreRead) {
  // Three forms are read: nothing, a size, and name|path|size. In the last one the name or the
  // path may be empty, but not both.
  for (const std::string& good : std::vector<std::string>{"", "1920x1080", "DELL U2415||1920x1200", "|\\\\?\\DISPLAY#X|1x1", ScreenText(kDell)})
    EXPECT_TRUE(ParseScreen(good)) << good;
  // Among the refused are zero and negative sizes, a trailing blank, a wrong number of bars, a
  // tab, bytes beyond ASCII, and a text of 706 characters, which is past the length limit.
  for (const std::string& bad : std::vector<std::string>{"1920", "x1080", "1920x", "0x0", "-1x5", "1920x1080 ", "a|b", "||1920x1080",
                                "a|b|c|1x1", "a|b|1920x1080x2", "DELL\tU2415|p|1x1", "DELL\xC3\xA9|p|1x1",
                                std::string(700, 'a') + "|p|1x1"})
    EXPECT_FALSE(ParseScreen(bad)) << bad;
  // What the editor writes reads back to the same monitor.
  const auto read = ParseScreen(ScreenText(kDell));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, kDell.name);
  EXPECT_EQ(read->device_path, kDell.device_path);
  EXPECT_EQ(ScreenText({"", "", {0, 0, 1024, 768}, true}), "1024x768") << "a monitor known by nothing but its size";
  // The bar separates the parts of the setting, so it is dropped from a name; left in, it would
  // shift the path and the size.
  EXPECT_EQ(ScreenText({"A|B", "", {0, 0, 1, 1}, true}), "AB||1x1");
}

TEST(ScreenChoiceTest, TheEditorNamesEachMonitorWithItsSize) {
  EXPECT_EQ(MonitorItem(0, kDell), "1: DELL U2415, 1920x1200, primary");
  EXPECT_EQ(MonitorItem(1, kTv), "2: SAMSUNG, 1280x720");
  EXPECT_EQ(MonitorItem(2, {"", "", {0, 0, 800, 600}, false}), "3: Monitor, 800x600");
}

}  // namespace
}  // namespace qova

namespace qova {
namespace {

TEST(ScreenLine, MissingGoodAndBad) {
  const MonitorInfo second{"SAMSUNG", "\\\\?\\DISPLAY#SAM0F99#2", {1920, 0, 3200, 1024}, false};
  struct Case {
    const char* name;
    std::optional<std::string> line;  // nullopt: a 34-line file
    std::string screen;
    std::string problem;  // empty: none
  } cases[] = {
      {"34 lines: the primary", std::nullopt, "", ""},
      {"empty", "", "", ""},
      {"a size", "1280x1024", "1280x1024", ""},
      {"a monitor as the editor writes it", ScreenText(second), ScreenText(second), ""},
      {"a size in words", "big",  "",
       "line 35, Screen (screen): expected nothing for the primary monitor, a size such as 1280x1024, or a monitor "
       "as the settings editor writes it, found \"big\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::ConfigLines cfg;
    if (c.line) cfg.at(SettingsField::Screen) = *c.line;
    else cfg.lines.resize(34);
    const CheckedSettings checked = CheckSettings(cfg.Bytes(), DefaultSettings());
    EXPECT_EQ(checked.record.Screen, c.screen);
    EXPECT_EQ(DescribeProblems(checked.problems, 5), c.problem);
  }
}

// A desktop of two monitors; the game windowed, no bezel, so that it keeps
// its size and goes to the middle of the monitor.
class ScreenRunTest : public ::testing::Test {
 protected:
  ScreenRunTest() { t.sys.monitors = {kPrimary, kSecond}; }
  void Screen(const std::string& screen) {
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Screen) = screen;
    t.Config(cfg.Bytes());
  }
  Rect GameAt() { return t.sys.windows[cabinet::kGame].rect; }
  // Centres a window of 488 by 648. On kSecond that is x = 1920 + (1280 - 488) / 2 = 2316 and y =
  // (1024 - 648) / 2 = 188, so the rectangle is {2316, 188, 2804, 836}.
  static Rect Middle(const Rect& on) {
    const int x = on.left + (on.right - on.left - 488) / 2, y = on.top + (on.bottom - on.top - 648) / 2;
    return {x, y, x + 488, y + 648};
  }

  static constexpr std::int64_t kWaitMs = App::kScreenWaitMs;
  static inline const MonitorInfo kPrimary{"DELL U2415", "\\\\?\\DISPLAY#DEL4093#1", {0, 0, 1920, 1080}, true};
  static inline const MonitorInfo kSecond{"SAMSUNG", "\\\\?\\DISPLAY#SAM0F99#2", {1920, 0, 3200, 1024}, false};
  cabinet::FakeCabinet t;
};

TEST_F(ScreenRunTest, TheBackdropAndTheGameGoOnTheMonitorTheSettingsChoose) {
  struct Case {
    const char* name;
    std::string screen;
    Rect on;
  } cases[] = {
      {"by identity", ScreenText(kSecond), kSecond.rect},
      {"by size", "1280x1024", kSecond.rect},
      {"none chosen", "", kPrimary.rect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a cabinet of its own, so no window, log line or setting carries over from the
    // case before.
    cabinet::FakeCabinet run;
    run.sys.monitors = {kPrimary, kSecond};
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Screen) = c.screen;
    run.Config(cfg.Bytes());
    ASSERT_TRUE(run.StartAndAttach());
    EXPECT_EQ(run.sys.covered, c.on);
    EXPECT_EQ(run.app.screen(), c.on);
    EXPECT_EQ(run.sys.windows[cabinet::kGame].rect, Middle(c.on));
    EXPECT_EQ(run.sys.cursor, std::make_pair(c.on.right, c.on.top)) << "the pointer out of the way, on that monitor";
  }
}

TEST_F(ScreenRunTest, AMonitorThatIsLateIsWaitedForThenThePrimaryOneIsUsed) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> attached_after_ms;
    Rect on;
    // The text stops at the point after the whole seconds, so the fraction that follows does not
    // matter.
    const char* said;
  } cases[] = {
      {"it comes after 3 s", 3000, kSecond.rect, "display: the monitor the settings choose came after 3."},
      {"it never comes", std::nullopt, kPrimary.rect,
       "display: the monitor the settings choose did not come within 20."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cabinet::FakeCabinet run;
    run.sys.monitors = {kPrimary};
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Screen) = ScreenText(kSecond);
    run.Config(cfg.Bytes());
    ASSERT_FALSE(run.Load());
    EXPECT_EQ(run.app.phase(), Phase::kWaitingForScreen);
    EXPECT_TRUE(run.sys.Logged("display: the monitor the settings choose (" + ScreenText(kSecond) +
                               ") is not attached: waiting up to 20 s for it"));
    EXPECT_TRUE(run.TaskbarVisible() == false) << "the desktop stays hidden meanwhile";
    const std::int64_t start = run.sys.now_ms;
    ASSERT_TRUE(run.RunUntil([&] {
      // The condition is asked again and again during the run; the size check makes sure the
      // monitor is plugged in once.
      if (c.attached_after_ms && run.sys.now_ms - start >= *c.attached_after_ms && run.sys.monitors.size() == 1)
        run.sys.monitors.push_back(kSecond);
      return run.app.phase() == Phase::kAttached;
    }));
    EXPECT_GE(run.sys.now_ms - start, c.attached_after_ms.value_or(ScreenRunTest::kWaitMs));
    // The 5 seconds on top leave room for the start and the attaching that follow the wait.
    EXPECT_LT(run.sys.now_ms - start, c.attached_after_ms.value_or(ScreenRunTest::kWaitMs) + 5000);
    EXPECT_TRUE(run.sys.Logged(c.said));
    EXPECT_EQ(run.sys.covered, c.on);
    EXPECT_EQ(run.sys.windows[cabinet::kGame].rect, Middle(c.on));
  }
}

// Losing the chosen monitor in mid-run does not bring back the waiting of the start: the primary
// one takes over after the settling, and the setting is kept, so the next change finds the chosen
// one again.
TEST_F(ScreenRunTest, AChosenMonitorThatGoesDuringTheRunLeavesThePrimaryOneUntilItIsBack) {
  Screen(ScreenText(kSecond));
  ASSERT_TRUE(t.StartAndAttach());
  ASSERT_EQ(t.sys.covered, kSecond.rect);
  t.sys.monitors = {kPrimary};
  t.app.OnDisplayChanged();
  ASSERT_TRUE(t.RunUntil([&] { return t.sys.covered == kPrimary.rect; }, 3000));
  EXPECT_TRUE(t.sys.Logged("is not attached: the primary monitor is used until it is back"));
  // The game gets a wait of its own because its window is moved later than the backdrop, once its
  // scale has been sent.
  ASSERT_TRUE(t.RunUntil([&] { return GameAt() == Middle(kPrimary.rect); }, 3000));
  t.sys.monitors = {kPrimary, kSecond};
  t.app.OnDisplayChanged();
  ASSERT_TRUE(t.RunUntil([&] { return t.sys.covered == kSecond.rect && GameAt() == Middle(kSecond.rect); }, 3000));
}

}  // namespace
}  // namespace qova
