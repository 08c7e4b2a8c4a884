// The screen changing under a run: when the cabinet places everything again,
// and what it places where.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "control/attach.h"
#include "control/bezel.h"
#include "control/display_watch.h"
#include "tests/unit/fake_cabinet.h"

namespace qova {
namespace {

using Step = DisplayWatch::Step;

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
    for (std::int64_t now = 0; now <= 3000; ++now) {
      while (next < c.changes.size() && c.changes[next] == now) watch.Changed(c.changes[next++]);
      if (watch.Due(now) == Step::kPlace) {
        ++places;
        if (!placed) placed = now;
      }
    }
    EXPECT_EQ(placed, c.placed_at) << c.name;
    // The storm's changes after its placement make one more.
    EXPECT_EQ(places, c.changes.back() >= c.placed_at ? 2 : 1) << c.name;
  }
}

TEST(DisplayWatchTest, TheGameMovesAfterItsScaleUnlessTheScreenChangesAgain) {
  DisplayWatch watch;
  watch.ScaleSent(100);
  EXPECT_EQ(watch.Due(100 + DisplayWatch::kScaleToMoveMs - 1), Step::kNone);
  EXPECT_EQ(watch.Due(100 + DisplayWatch::kScaleToMoveMs), Step::kMoveGame);
  EXPECT_EQ(watch.Due(1000), Step::kNone) << "once";

  watch.ScaleSent(2000);
  watch.Changed(2010);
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
  int Logged(const std::string& text) {
    int n = 0;
    for (const std::string& line : t.sys.journal) n += line.find(text) != std::string::npos;
    return n;
  }

  static constexpr PictureSize kPicture{1600, 1200};
  cabinet::FakeCabinet t;
};

TEST_F(DisplayChangeTest, TheBackdropTheBezelAndTheGameFollowTheNewScreen) {
  ASSERT_TRUE(t.StartAndAttach());
  const ScreenSize screen{1280, 720};
  t.sys.screen = screen;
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
  EXPECT_EQ(t.sys.windows[cabinet::kGame].rect, (Rect{place->x, place->y, place->x + 400, place->y + 533}));
  t.RunUntil([] { return false; }, 3000);
  EXPECT_FALSE(t.app.EndRequested());
  EXPECT_EQ(Logged("display: "), 1) << "once per change";
}

}  // namespace
}  // namespace qova
