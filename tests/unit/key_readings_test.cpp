#include "bridge/key_readings.h"

#include <gtest/gtest.h>

#include <vector>

namespace qova {
namespace {

KeyStates Keys(std::initializer_list<int> vks) {
  KeyStates k;
  for (int vk : vks) k.set(static_cast<std::size_t>(vk));
  return k;
}

constexpr int kLeft = 0x25, kCoin = 0x35;

// Each step: the thread's table and the system-wide state at one tick, and
// the keys held that must come out.
struct Step {
  KeyStates table, system_wide, held;
  bool system_wide_read;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
  // The table is known to follow from the start.
  bool follows = false;
};

TEST(KeyReadingsTest, TheSystemWideStateCountsUntilTheThreadsTableHasShownAKey) {
  const Case cases[] = {
      // Windows: the tick's thread's table never shows a key.
      {"a table that never follows",
       {{{}, {}, {}, true},
        {{}, Keys({kLeft}), Keys({kLeft}), true},
        {{}, Keys({kLeft, kCoin}), Keys({kLeft, kCoin}), true},
        {{}, {}, {}, true}}},
      // Wine: the table shows the press at once, the system-wide state
      // lags on the press (its cache) and on the release.
      {"a table that follows",
       {{{}, {}, {}, true},
        {Keys({kLeft}), {}, Keys({kLeft}), false},
        {Keys({kLeft}), Keys({kLeft}), Keys({kLeft}), false},
        {{}, Keys({kLeft}), {}, false},
        {{}, {}, {}, false}}},
      // Before the table has shown anything a key seen only system-wide
      // counts; once the table has shown one, its release is the table's.
      {"a key held system-wide as the run starts, then the table follows",
       {{{}, Keys({kCoin}), Keys({kCoin}), true},
        {Keys({kLeft}), Keys({kCoin}), Keys({kLeft}), false},
        {{}, Keys({kLeft}), {}, false}}},
      // Wine, known from the start: the system-wide state is never asked
      // for, not even before the first key.
      {"a table known to follow",
       {{{}, Keys({kCoin}), {}, false},
        {Keys({kLeft}), {}, Keys({kLeft}), false},
        {{}, Keys({kLeft}), {}, false}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyReadings readings(c.follows);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      bool read = false;
      EXPECT_EQ(readings.Held(step.table,
                              [&] {
                                read = true;
                                return step.system_wide;
                              }),
                step.held);
      EXPECT_EQ(read, step.system_wide_read);
    }
  }
}

}  // namespace
}  // namespace qova
