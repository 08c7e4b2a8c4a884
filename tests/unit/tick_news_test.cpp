// The tick's news as the tick's half keeps it: each kind told once per
// change, and the ticks' end.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "control/tick_news.h"

namespace qova {
namespace {

// One thing a tick finds, and whether it must be news.
struct Step {
  std::function<bool(TickNews::Told&)> tell;
  bool news;
};

Step Bar(std::optional<double> bar, bool news) {
  return {[bar](TickNews::Told& t) { return t.NewBar(bar); }, news};
}

Step Presence(bool one, bool two, bool news) {
  return {[=](TickNews::Told& t) { return t.NewPresence({one, two}); }, news};
}

// Any move or button of player 1's side, from source 0 (the keys).
Step Controls(bool moving, bool news) {
  AuditInputs inputs;
  inputs.held[0][0] = moving;
  inputs.any = moving;
  return {[inputs](TickNews::Told& t) { return t.NewControls(inputs); }, news};
}

// A whole read of these figures, as the cells give them; it must be told
// as these figures, or not at all.
Step Read(std::int16_t credits, std::int32_t top, std::int32_t p1, std::int32_t p2, bool news,
          std::uint8_t player_up = 0) {
  const GameReadings seen{
      .high_score = top, .player1_score = p1, .player2_score = p2, .credits = credits, .active_player = player_up,
      .input_bits = std::nullopt, .table = std::nullopt};
  return {[seen, news](TickNews::Told& t) {
            const std::optional<TickNews::Readings> told = t.NewReadings(&seen);
            if (told) {
              EXPECT_EQ(*told, (TickNews::Readings{seen.credits, seen.high_score, seen.player1_score,
                                                   seen.player2_score}));
            }
            return told.has_value();
          },
          news};
}

Step NoWholeRead() {
  return {[](TickNews::Told& t) { return t.NewReadings(nullptr).has_value(); }, false};
}

HighScoreTable TableWith(std::int32_t top) {
  HighScoreTable table;
  table.high_score = top;
  return table;
}

Step Table(std::optional<std::int32_t> top, bool news) {
  return {[top](TickNews::Told& t) {
            return t.NewTable(top ? std::optional<HighScoreTable>(TableWith(*top)) : std::nullopt);
          },
          news};
}

// The ticks' end as a step: whether they are over, as `over` says.
Step Over(bool over) {
  return {[](TickNews::Told& t) { return t.over(); }, over};
}

Step End() {
  return {[](TickNews::Told& t) {
            t.End();
            return true;
          },
          true};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(TickNewsTest, EachThingIsToldOncePerChange) {
  const Case cases[] = {
      {"a whole read is told, the same again not",
       {Read(0, 5000, 0, 0, true), Read(0, 5000, 0, 0, false), Read(0, 5000, 0, 0, false)}},
      {"any figure of the read that changes is news",
       {Read(0, 5000, 0, 0, true), Read(1, 5000, 0, 0, true), Read(1, 6000, 0, 0, true), Read(1, 6000, 10, 0, true),
        Read(1, 6000, 10, 20, true), Read(1, 6000, 10, 20, false)}},
      {"what the audits do not take of a read is no news", {Read(2, 10, 0, 0, true), Read(2, 10, 0, 0, false, 1)}},
      {"a read that is not whole tells nothing, and the next whole one is told again",
       {NoWholeRead(), Read(3, 10, 0, 0, true), NoWholeRead(), Read(3, 10, 0, 0, true), Read(3, 10, 0, 0, false)}},
      {"no table at first is no news; a table, and its change, are",
       {Table(std::nullopt, false), Table(5000, true), Table(5000, false), Table(6000, true)}},
      {"a table gone is news, and the same one back is news again",
       {Table(5000, true), Table(std::nullopt, true), Table(std::nullopt, false), Table(5000, true)}},
      {"no controller at first is no news", {Presence(false, false, false)}},
      {"player 1's controller, each change once",
       {Presence(true, false, true), Presence(true, false, false), Presence(false, false, true)}},
      {"player 2's controller, each change once, whatever player 1's does",
       {Presence(false, true, true), Presence(false, true, false), Presence(true, true, true),
        Presence(true, false, true), Presence(true, false, false)}},
      {"the first bar is news, a bar of none too", {Bar(std::nullopt, true), Bar(std::nullopt, false)}},
      {"the bar's fill, each change once, and its end",
       {Bar(0.25, true), Bar(0.25, false), Bar(0.5, true), Bar(std::nullopt, true), Bar(std::nullopt, false)}},
      {"the controls counted: the first look is news, held or not",
       {Controls(false, true), Controls(false, false), Controls(true, true), Controls(true, false),
        Controls(false, true)}},
      {"the ticks are over only once ended, and stay so",
       {Over(false), Presence(true, false, true), Over(false), End(), Over(true), Read(0, 1, 0, 0, true), Over(true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TickNews::Told told;
    for (std::size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(c.steps[i].tell(told), c.steps[i].news) << "step " << i;
  }
}

// The kinds are kept apart: one kind told does not make another's repeat
// news or keep its change from being told.
TEST(TickNewsTest, EachKindKeepsItsOwnLastTold) {
  TickNews::Told told;
  EXPECT_TRUE(Table(5000, true).tell(told));
  EXPECT_TRUE(Read(0, 5000, 0, 0, true).tell(told));
  EXPECT_TRUE(Presence(true, false, true).tell(told));
  EXPECT_TRUE(Bar(0.5, true).tell(told));
  EXPECT_FALSE(Table(5000, false).tell(told));
  EXPECT_FALSE(Read(0, 5000, 0, 0, false).tell(told));
  EXPECT_FALSE(Presence(true, false, false).tell(told));
  EXPECT_FALSE(Bar(0.5, false).tell(told));
}

}  // namespace
}  // namespace qova
