// When the table goes to disk while the game runs.
#include "control/save_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qova {
namespace {

// `top` alone tells two of these tables apart, since the texts are the same in each.
HighScoreTable Table(std::int32_t top) {
  HighScoreTable t;
  t.high_score = top;
  t.texts = {"A", "B", "C", "D", "E"};
  return t;
}

// Each case feeds the top score a tick sees at a time (ms) and lists the
// times at which a save falls due; every due save succeeds.
TEST(SaveScheduleTest, SavesAChangeAtOnceThenAtMostOnceASecondAndAlwaysTheLastState) {
  struct Look {
    std::int64_t at;
    std::int32_t top;
  };
  struct Case {
    const char* name;
    std::vector<Look> looks;
    std::vector<std::int64_t> saves;
  } cases[] = {
      {"the first look only learns", {{0, 100}, {5000, 100}}, {}},
      {"a change is saved at the look that sees it", {{0, 100}, {1000, 200}, {1001, 200}, {9000, 200}}, {1000}},
      {"a table that keeps changing is saved once a second, its last state too",
       {{0, 100}, {1000, 200}, {1200, 300}, {1500, 400}, {1999, 500}, {2000, 500}, {2500, 600}, {3000, 600},
        {9000, 600}},
       {1000, 2000, 3000}},
      {"a table back to what is on disk needs no save", {{0, 100}, {1000, 200}, {1500, 300}, {1800, 200}, {9000, 200}},
       {1000}},
      {"after a quiet second the next change is saved at once",
       {{0, 100}, {1000, 200}, {5000, 300}, {5001, 300}},
       {1000, 5000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveSchedule schedule;
    std::vector<std::int64_t> saves;
    // A due save is reported back with the same table and time, and later answers count from
    // there. In the third case the save at 1000 holds back the changes seen at 1200 to 1999; at
    // 2000 the full second has passed, so the table is due although that look itself brings
    // nothing new.
    for (const Look& look : c.looks)
      if (schedule.Due(Table(look.top), look.at)) {
        saves.push_back(look.at);
        schedule.Saved(Table(look.top), look.at);
      }
    EXPECT_EQ(saves, c.saves);
  }
}

TEST(SaveScheduleTest, TheTableTheGameWasGivenIsNoChange) {
  SaveSchedule schedule;
  // Gives the first look something to compare with, and since nothing was saved yet, no wait holds
  // back the change at 1.
  schedule.Baseline(Table(100));
  EXPECT_FALSE(schedule.Due(Table(100), 0));
  EXPECT_TRUE(schedule.Due(Table(200), 1)) << "a change right after attachment";
}

TEST(SaveScheduleTest, AFailedSaveIsTriedAgainAfterTwoSeconds) {
  SaveSchedule schedule;
  // The first look only teaches the schedule the table, so its answer is dropped.
  schedule.Due(Table(100), 0);
  ASSERT_TRUE(schedule.Due(Table(200), 1000));
  schedule.Failed(1000);
  EXPECT_FALSE(schedule.Due(Table(200), 1001));
  // The wait runs from the failure, 1000 + 2000 = 3000, and a further change meanwhile does not
  // shorten it.
  EXPECT_FALSE(schedule.Due(Table(300), 2999));
  EXPECT_TRUE(schedule.Due(Table(300), 3000));
  schedule.Saved(Table(300), 3000);
  EXPECT_FALSE(schedule.Due(Table(300), 30000));
}

TEST(SaveScheduleTest, AnyFieldOfTheTableCounts) {
  SaveSchedule schedule;
  HighScoreTable t = Table(100);
  schedule.Due(t, 0);
  t.texts[4] = "NEW";
  EXPECT_TRUE(schedule.Due(t, 1));
  schedule.Saved(t, 1);
  t.credits = 3;
  // The last save was at 1, so the next can fall due at 1 + 1000 = 1001.
  EXPECT_FALSE(schedule.Due(t, 1000)) << "within the second";
  EXPECT_TRUE(schedule.Due(t, 1001));
}

}  // namespace
}  // namespace qova
