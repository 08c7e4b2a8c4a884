// When the table goes to disk while the game runs.
#include "bridge/save_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qova {
namespace {

HighScoreTable Table(std::int32_t top) {
  HighScoreTable t;
  t.high_score = top;
  t.texts = {"A", "B", "C", "D", "E"};
  return t;
}

// Each case feeds the top score a tick sees at a time (ms) and lists the
// times at which a save falls due; every due save succeeds.
TEST(SaveScheduleTest, SavesASettledOrLongWaitingChangeAndNothingElse) {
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
      {"a change saves once it has settled 2 s",
       {{0, 100}, {1000, 200}, {2000, 200}, {2999, 200}, {3000, 200}, {9000, 200}},
       {3000}},
      {"a table that changes back needs no save", {{0, 100}, {1000, 200}, {1500, 100}, {9000, 100}}, {}},
      {"a table that never settles is saved 8 s after its first change",
       {{0, 100}, {1000, 200}, {2500, 300}, {4000, 400}, {5500, 500}, {7000, 600}, {8500, 700}, {9000, 800}},
       {9000}},
      {"the next change waits again",
       {{0, 100}, {1000, 200}, {3000, 200}, {4000, 300}, {5000, 300}, {6000, 300}},
       {3000, 6000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveSchedule schedule;
    std::vector<std::int64_t> saves;
    for (const Look& look : c.looks)
      if (schedule.Due(Table(look.top), look.at)) {
        saves.push_back(look.at);
        schedule.Saved(Table(look.top));
      }
    EXPECT_EQ(saves, c.saves);
  }
}

TEST(SaveScheduleTest, AFailedSaveIsTriedAgainAfterTenSeconds) {
  SaveSchedule schedule;
  schedule.Due(Table(100), 0);
  schedule.Due(Table(200), 1000);
  ASSERT_TRUE(schedule.Due(Table(200), 3000));
  schedule.Failed(3000);
  EXPECT_FALSE(schedule.Due(Table(200), 3001));
  EXPECT_FALSE(schedule.Due(Table(200), 12999));
  EXPECT_TRUE(schedule.Due(Table(200), 13000));
  schedule.Saved(Table(200));
  EXPECT_FALSE(schedule.Due(Table(200), 30000));
}

TEST(SaveScheduleTest, AnyFieldOfTheTableCounts) {
  SaveSchedule schedule;
  HighScoreTable t = Table(100);
  schedule.Due(t, 0);
  t.texts[4] = "NEW";
  schedule.Due(t, 1);
  EXPECT_TRUE(schedule.Due(t, 2001));
  schedule.Saved(t);
  t.credits = 3;
  schedule.Due(t, 3000);
  EXPECT_TRUE(schedule.Due(t, 5000));
}

}  // namespace
}  // namespace qova
