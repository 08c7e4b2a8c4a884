// The operator's audits: each count from the events that make it, Audits.csv
// read back and written, a damaged file set aside, the since block and its
// clear, and the counts of whole runs on the fake system.
#include "control/audits.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gamemem/game_map.h"
#include "platform/fake/fake_platform.h"
#include "settings/audit_file.h"
#include "tests/common/default_config.h"
#include "tests/unit/fake_cabinet.h"
#include "tests/unit/joystick_states.h"

namespace qova {

// Hand-made readings of keys, pads, credits and scores are fed to Audits, and the counts are
// compared in memory and in the text of the file. A Book does this without the app: each Look
// advances the fake clock, lets due writes land and then passes the held controls on, so a write
// begun in one tick is on disk in a later one at the earliest. Load has to come before the first
// reading, with the test's files put in place before that. The file's reader and writer are also
// tested directly, and AuditRun repeats the main cases through the whole app. This printer stands
// outside the unnamed namespace, in that of AuditCounts, so that the test library finds it and
// shows a failed comparison by field.
void PrintTo(const AuditCounts& c, std::ostream* os) {
  *os << "{coin1 " << c.coin1 << ", coin2 " << c.coin2 << ", credits_used " << c.credits_used << ", start1 "
      << c.start1 << ", start2 " << c.start2 << ", seconds_on " << c.seconds_on << ", seconds_active "
      << c.seconds_active << ", new_top_scores " << c.new_top_scores << ", game_crashes " << c.game_crashes
      << ", game_restarts " << c.game_restarts << "}";
}

namespace {

const std::string kFolder = "C:\\cab";
const std::string kCsv = kFolder + "\\Audits.csv";
// One period and ten counts make the 11 fields a row must have. The expected rows in the tests are
// written by position, so a change of order here changes their meaning.
const std::string kHeader =
    "period,coin1,coin2,credits_used,start1,start2,seconds_on,seconds_active,new_top_scores,game_crashes,"
    "game_restarts";
// Book sets only the second coin's button, so the other three have to agree with the buttons in
// DefaultSettings().
constexpr int kCoinButton = 6, kStart1Button = 7, kStart2Button = 5, kCoin2Button = 8;
constexpr int kQ = 81, kLeft = 37;

// The high bit, 0x80, is how DirectInput marks a button as down. The stick stays centred, so the
// buttons are the only controls held.
JoystickState Buttons(const std::vector<int>& held) {
  JoystickState s = fixtures::JoyReading(5000, 5000, fixtures::kCentred, {});
  for (int b : held) s.rgbButtons.at(static_cast<std::size_t>(b)) = 0x80;
  return s;
}

// Takes only the counts of presses and credits; times, top scores, crashes and restarts stay zero
// and are set by the tests that need them.
AuditCounts Counts(std::uint64_t coin1, std::uint64_t coin2, std::uint64_t credits, std::uint64_t start1,
                   std::uint64_t start2) {
  AuditCounts c;
  c.coin1 = coin1;
  c.coin2 = coin2;
  c.credits_used = credits;
  c.start1 = start1;
  c.start2 = start2;
  return c;
}

// The audits alone, on the fake system's files, clock and log; each look a
// tick of 1 ms.
struct Book {
  // Configures the folder but does not load, so that a test can still change the settings and put
  // files in place before it calls Load.
  Book() {
    settings.JoyC2 = kCoin2Button;
    audits.Configure(kFolder);
  }
  // The same controls are held for all the ticks of one call, so a press can begin only at its
  // first tick. To press a control again a test needs a call without it in between.
  void Look(std::set<int> keys, std::optional<JoystickState> pad = {}, std::optional<JoystickState> pad2 = {},
            int ticks = 1) {
    KeyStates held;
    for (int vk : keys) held.set(static_cast<std::size_t>(vk));
    for (int i = 0; i < ticks; ++i) {
      sys.now_ms += 1;
      // Writes that are due land before the look, so the audits find them finished in the same
      // tick.
      sys.RunDueWrites();
      // A pad that is missing goes in as a null pointer, which is different from a pad with no
      // button held.
      audits.Look(AuditInputsOf(settings, held, pad ? &*pad : nullptr, pad2 ? &*pad2 : nullptr, {false, false}));
    }
  }
  // The presses alone, time left out.
  AuditCounts Presses() const {
    // The cases last for different numbers of ticks, so the seconds would differ between them and
    // hide the presses.
    AuditCounts c = audits.record().since;
    c.seconds_on = c.seconds_active = 0;
    return c;
  }
  const std::string& Csv() {
    // The function returns a reference, so the text for a missing file has to outlive the call.
    static const std::string none = "<none>";
    const std::string* file = sys.File(kCsv);
    return file ? *file : none;
  }

  fake::FakeSystem sys;
  SettingsRecord settings = DefaultSettings();
  // The fake is passed three times, once for each service the audits need. It is declared before
  // them, so it is built first and destroyed last.
  Audits audits{sys, sys, sys};
};

// ---- presses

struct PressStep {
  std::set<int> keys;
  std::optional<std::vector<int>> pad, pad2;  // buttons held on each pad; none: no pad
  int ticks;
};
struct PressCase {
  const char* name;
  std::int32_t key_c2;  // KeyC2: the defaults bind C (67) to both coins
  std::vector<PressStep> steps;
  AuditCounts expected;
};

// A key and the same control's button on each pad are separate controls, and each counts when it
// goes from up to down. That is why one coin button held on two pads makes two coins. A key bound
// to both coins counts for coin 1 alone, or one press of C would be two coins.
TEST(AuditPresses, EachControlCountsAtItsPressOnceHoweverLongItIsHeld) {
  // In the row for coin 2's own key, Q is pressed, let go and pressed again together with C: two
  // presses for coin 2 and one for coin 1. In the row for the starts, each start is pressed once
  // by key and once by button, so the two sums add up to 2 and 2.
  const PressCase cases[] = {
      {"C held for 500 ticks is one coin, coin 1's though both coins are bound to it",
       67,
       {{{67}, {}, {}, 500}, {{}, {}, {}, 5}},
       Counts(1, 0, 0, 0, 0)},
      {"three taps of C", 67, {{{67}, {}, {}, 3}, {{}, {}, {}, 3}, {{67}, {}, {}, 1}, {{}, {}, {}, 1}, {{67}, {}, {}, 9}},
       Counts(3, 0, 0, 0, 0)},
      {"coin 2's own key", kQ, {{{kQ}, {}, {}, 50}, {{}, {}, {}, 1}, {{kQ, 67}, {}, {}, 2}}, Counts(1, 2, 0, 0, 0)},
      {"coin 2 from player 2's pad",
       67,
       {{{}, {{}}, {{kCoin2Button}}, 40}, {{}, {{}}, {{}}, 1}, {{}, {{}}, {{kCoin2Button}}, 1}},
       Counts(0, 2, 0, 0, 0)},
      {"coin 1 on both pads at once: two controls, two presses",
       67,
       {{{}, {{kCoinButton}}, {{kCoinButton}}, 10}},
       Counts(2, 0, 0, 0, 0)},
      {"the starts, by key and by button", 67,
       {{{49}, {{kStart2Button}}, {}, 20}, {{}, {{}}, {}, 200}, {{50}, {{kStart1Button}}, {}, 3}},
       Counts(0, 0, 0, 1, 1) += Counts(0, 0, 0, 1, 1)},
      {"a pad that goes away and comes back held presses once more",
       67,
       {{{}, {{kCoinButton}}, {}, 5}, {{}, {}, {}, 5}, {{}, {{kCoinButton}}, {}, 5}},
       Counts(2, 0, 0, 0, 0)},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    book.settings.KeyC2 = c.key_c2;
    book.audits.Load();
    for (const PressStep& step : c.steps) {
      std::optional<JoystickState> pad, pad2;
      if (step.pad) pad = Buttons(*step.pad);
      if (step.pad2) pad2 = Buttons(*step.pad2);
      book.Look(step.keys, pad, pad2, step.ticks);
    }
    EXPECT_EQ(book.Presses(), c.expected);
    // There was no file to load, so today's row, the since block and the lifetime all began at
    // zero and have to agree after the same presses.
    EXPECT_EQ(book.audits.record().days.at(book.sys.today), book.audits.record().since) << "today's row alike";
    EXPECT_EQ(book.audits.Lifetime(), book.audits.record().since);
  }
}

TEST(AuditPresses, TheGamesOwnKeyThatQovaPressesForAButtonIsNoPressOfTheKey) {
  // The coin button held: qova presses C for the game, and the system's
  // key state shows C down for a while after the button let go.
  Book book;
  book.audits.Load();
  book.Look({}, Buttons({kCoinButton}), {}, 20);
  book.Look({67}, Buttons({kCoinButton}), {}, 20);
  // A tick is 1 ms, so C is still seen down until 10 ms before kOwnKeyMs has passed since the
  // button was let go. Within that time the key still counts as qova's own, and the coin stays at
  // one.
  book.Look({67}, Buttons({}), {}, Audits::kOwnKeyMs - 10);
  book.Look({}, Buttons({}), {}, 10);
  EXPECT_EQ(book.Presses(), Counts(1, 0, 0, 0, 0));
  // Later, C pressed on the keyboard is a coin of its own.
  book.Look({}, Buttons({}), {}, Audits::kOwnKeyMs);
  // By now C has been up for longer than kOwnKeyMs, so the key belongs to the player again and its
  // press makes the second coin.
  book.Look({67}, Buttons({}), {}, 5);
  EXPECT_EQ(book.Presses(), Counts(2, 0, 0, 0, 0));
}

// ---- credits and top scores

TEST(AuditCredits, EachDecreaseOfTheCreditsCellByItsSize) {
  // Only a fall from one reading to the next counts, by its size. For free play, 99 to 98 gives 1
  // and 99 to 97 gives 2, and the refills in between are rises: 3 in all.
  const struct {
    const char* name;
    std::vector<int> seen;  // -1: the game's memory is gone
    std::uint64_t used;
  } cases[] = {
      {"one credit, then none", {3, 3, 2, 2, 2}, 1},
      {"a decrease of 2 at once", {5, 3}, 2},
      {"coins raise it: no credit used", {0, 1, 2, 3, 1}, 2},
      {"free play: taken and refilled", {99, 98, 99, 99, 97, 99}, 3},
      {"a new game's memory is no decrease", {7, -1, 0, 1, 0}, 1},
      {"the first reading is no decrease", {4}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    book.audits.Load();
    for (int credits : c.seen) {
      // GameGone makes the audits forget the last reading. In 7, gone, 0, 1, 0 the step from 7 to
      // 0 is therefore not compared, and only the fall from 1 to 0 counts.
      if (credits < 0) book.audits.GameGone();
      else book.audits.Credits(static_cast<std::int16_t>(credits));
    }
    EXPECT_EQ(book.audits.record().since.credits_used, c.used);
  }
}

// A score has to be above the top score, so 1000 against 1000 is no record. The game raises the
// top score along with the player: after 1100 has beaten 1000, the step to 1300 is above the 1100
// shown but belongs to the same game and adds nothing. A score back at 0 begins a new game, in
// which the record can be beaten again. Each player is followed separately, so player 2's 1200
// over player 1's 1100 is a second one.
TEST(AuditTopScores, APlayerPassingTheTopScoreBeatsItOnceAGame) {
  struct Seen {
    std::int32_t high, p1, p2;
  };
  const struct {
    const char* name;
    std::vector<Seen> seen;
    std::uint64_t beaten;
  } cases[] = {
      {"below the record", {{1000, 0, 0}, {1000, 500, 0}, {1000, 1000, 0}}, 0},
      {"passed, then followed by the live top score",
       {{1000, 900, 0}, {1000, 1100, 0}, {1100, 1100, 0}, {1100, 1300, 0}, {1300, 1300, 0}},
       1},
      {"the next game beats it again", {{1000, 1100, 0}, {1100, 1100, 0}, {1100, 0, 0}, {1100, 1200, 0}}, 2},
      {"player 2 overtakes player 1's new record", {{1000, 1100, 0}, {1100, 1100, 0}, {1100, 1100, 1200}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    book.audits.Load();
    // The order of the readings matters, since whether a record has been counted already depends
    // on the readings before.
    for (const Seen& s : c.seen) book.audits.Scores(s.high, s.p1, s.p2);
    EXPECT_EQ(book.audits.record().since.new_top_scores, c.beaten);
  }
}

// ---- time

TEST(AuditTime, SecondsOnAndSecondsInWhichAControlWasHeld) {
  Book book;
  book.audits.Load();
  book.Look({}, {}, {}, 300);
  // One tick is enough to make its whole second an active one. The ticks add up to 300 + 1 + 2699
  // = 3000 ms, which is 3 seconds on and 1 active.
  book.Look({kLeft}, {}, {}, 1);  // a move held for one tick of the first second
  book.Look({}, {}, {}, 2699);    // 3 s in all
  EXPECT_EQ(book.audits.record().since.seconds_on, 3u);
  EXPECT_EQ(book.audits.record().since.seconds_active, 1u);
  // The end counts the part of a second it comes in, to the nearest.
  book.Look({kLeft}, {}, {}, 600);
  book.audits.SaveForTheEnd();
  EXPECT_EQ(book.audits.record().since.seconds_on, 4u);
  EXPECT_EQ(book.audits.record().since.seconds_active, 2u);
  EXPECT_NE(book.Csv().find("since 2026-12-16 12:00:00,0,0,0,0,0,4,2,0,0,0\r\n"), std::string::npos) << book.Csv();
}

TEST(AuditTime, MidnightSplitsTheCountsBetweenTheTwoDates) {
  Book book;
  // The run begins one second before midnight, so the 1000 ticks of the first press fill exactly
  // the last second of the old date.
  book.sys.local_hour = 23;
  book.sys.local_minute = 59;
  book.sys.local_second = 59;
  book.audits.Load();
  book.Look({67}, {}, {}, 1000);
  // The fake's date and time of day are set by hand, as the ticks move only its millisecond clock.
  book.sys.today = {2026, 12, 17};
  book.sys.local_hour = book.sys.local_minute = book.sys.local_second = 0;
  // One tick with nothing held lets C go, so the next call is a new press and counts for the new
  // date. Together the two calls last 2000 ms, the 2 seconds of that row. The since row is not
  // split and holds the sum of both dates.
  book.Look({}, {}, {}, 1);
  book.Look({67}, {}, {}, 1999);
  book.audits.SaveForTheEnd();
  EXPECT_EQ(book.Csv(), kHeader + "\r\n" +
                            "2026-12-16,1,0,0,0,0,1,1,0,0,0\r\n"
                            "2026-12-17,1,0,0,0,0,2,2,0,0,0\r\n"
                            "since 2026-12-16 23:59:59,2,0,0,0,0,3,3,0,0,0\r\n");
}

// ---- the file

TEST(AuditFile, ReadBackAsWrittenAndAsAPersonsEditorLeavesIt) {
  // The two days have different counts filled in, and the since block holds less than the days do.
  // A reader that mixed up the rows or the columns would not return the same record.
  AuditRecord record;
  record.days[{2026, 12, 15}] = Counts(4, 1, 5, 2, 1);
  record.days[{2026, 12, 16}].seconds_on = 3600;
  record.since_at = {{2026, 12, 1}, 8, 5, 9};
  record.since = Counts(4, 0, 0, 0, 0);
  const std::string written = AuditFile(record);
  // Rows end in CR LF, the days come in order of date and the since row last. Its time is padded
  // to two digits, so 8, 5, 9 is written 08:05:09.
  EXPECT_EQ(written, kHeader + "\r\n2026-12-15,4,1,5,2,1,0,0,0,0,0\r\n2026-12-16,0,0,0,0,0,3600,0,0,0,0\r\n" +
                         "since 2026-12-01 08:05:09,4,0,0,0,0,0,0,0,0,0\r\n");
  auto lf = [](std::string s) {
    for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.replace(at, 2, "\n");
    return s;
  };
  const struct {
    const char* name;
    std::string bytes;
  } forms[] = {
      {"as written", written},
      {"a byte-order mark and LF alone", "\xEF\xBB\xBF" + lf(written)},
      {"blanks around the fields, empty lines, no end to the last line",
       kHeader + "  \r\n\r\n 2026-12-15 , 4,1 ,5,2,1,0,0,0,0,0\t\r\n2026-12-16,0,0,0,0,0,3600,0,0,0,0\r\n\r\n" +
           "since 2026-12-01 08:05:09,4,0,0,0,0,0,0,0,0,0"},
      {"the dates in another order", kHeader + "\r\n2026-12-16,0,0,0,0,0,3600,0,0,0,0\r\n" +
                                         "since 2026-12-01 08:05:09,4,0,0,0,0,0,0,0,0,0\r\n" +
                                         "2026-12-15,4,1,5,2,1,0,0,0,0,0\r\n"},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    std::string why;
    const std::optional<AuditRecord> read = ReadAuditFile(f.bytes, &why);
    ASSERT_TRUE(read) << why;
    // The whole record is compared, so none of the forms may lose or change a count, a date or the
    // since time.
    EXPECT_EQ(*read, record);
  }
  // The lifetime is the sum of the day rows and takes nothing from the since block. Here the days
  // hold 5 credits used and 3600 seconds, of which the since block has none.
  EXPECT_EQ(Lifetime(record), Counts(4, 1, 5, 2, 1) += [] {
    AuditCounts c;
    c.seconds_on = 3600;
    return c;
  }());
}

TEST(AuditFile, ADamagedFileIsNamedForWhatIsWrong) {
  // A valid since row, added to the cases that are about something else, so that its absence is
  // not the fault they are refused for.
  const std::string since = "since 2026-12-01 08:05:09,0,0,0,0,0,0,0,0,0,0\r\n";
  // Each text is wrong in one way, and the reason only has to contain the given words. The count
  // of twenty nines is more than 64 bits can hold and is refused instead of wrapping round. 30
  // February has the shape of a date but is in no calendar, so the shape alone does not pass.
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"empty", "", "empty"},
      {"another header", "period,coins\r\n" + since, "first line"},
      {"a field short", kHeader + "\r\n2026-12-15,1,2,3,4,5,6,7,8,9\r\n" + since, "line 2 has 10 fields"},
      {"a negative count", kHeader + "\r\n2026-12-15,1,-2,3,4,5,6,7,8,9,10\r\n" + since, "coin2 is not a whole"},
      {"a count too large", kHeader + "\r\n2026-12-15,99999999999999999999,0,0,0,0,0,0,0,0,0\r\n" + since, "coin1"},
      {"no date", kHeader + "\r\n2026-02-30,0,0,0,0,0,0,0,0,0,0\r\n" + since, "neither a date"},
      {"a date twice", kHeader + "\r\n2026-12-15,0,0,0,0,0,0,0,0,0,0\r\n2026-12-15,0,0,0,0,0,0,0,0,0,0\r\n" + since,
       "comes twice"},
      {"no since row", kHeader + "\r\n2026-12-15,0,0,0,0,0,0,0,0,0,0\r\n", "no since row"},
      {"two since rows", kHeader + "\r\n" + since + since, "second since row"},
      {"a since row without its time", kHeader + "\r\nsince 2026-12-01,0,0,0,0,0,0,0,0,0,0\r\n", "since row's time"},
      {"cut short in a row", kHeader + "\r\n2026-12-15,1,2,3", "fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ReadAuditFile(c.bytes, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// The backup stands in only for a damaged file. Where Audits.csv is missing altogether the record
// starts at 0, even though the backup holds 2 coins.
TEST(AuditFile, TheRunGoesOnFromWhatIsOnDisk) {
  const std::string good = kHeader + "\r\n2026-12-15,4,0,0,0,0,0,0,0,0,0\r\nsince 2026-12-01 08:05:09,4,0,0,0,0,0,0,0,0,0\r\n";
  const std::string older = kHeader + "\r\n2026-12-14,2,0,0,0,0,0,0,0,0,0\r\nsince 2026-11-01 08:00:00,2,0,0,0,0,0,0,0,0,0\r\n";
  // Cut off in the middle of a row, as the 4 fields named in the log show.
  const std::string damaged = kHeader + "\r\n2026-12-15,4,0,0";
  const struct {
    const char* name;
    std::optional<std::string> csv, bak;
    // The good file holds 4 coins and the backup 2, so this number tells which of them the run
    // went on from.
    std::uint64_t coins_before;  // the lifetime coins the run starts from
    const char* logged;
  } cases[] = {
      {"a good file", good, older, 4, nullptr},
      {"no file: a new record", std::nullopt, older, 0, "audits: no C:\\cab\\Audits.csv yet: a new record begins"},
      {"damaged: from the backup", damaged, older, 2,
       "C:\\cab\\Audits.csv is damaged (line 2 has 4 fields, not 11), kept as Audits.bad: the counts go on from "
       "Audits.bak"},
      {"damaged, and no backup: from zero", damaged, std::nullopt, 0,
       "Audits.bak holds no record either: the counts start from zero"},
      {"damaged, and a damaged backup: from zero", damaged, damaged, 0, "the counts start from zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    if (c.csv) book.sys.PutFile(kCsv, *c.csv);
    if (c.bak) book.sys.PutFile(kFolder + "\\Audits.bak", *c.bak);
    book.audits.Load();
    EXPECT_EQ(book.audits.Lifetime().coin1, c.coins_before);
    if (c.logged) {
      EXPECT_TRUE(book.sys.Logged(c.logged)) << (book.sys.journal.empty() ? "" : book.sys.journal.back());
    } else {
      // A start from a good file has nothing to report, so the journal has to stay empty.
      EXPECT_TRUE(book.sys.journal.empty()) << (book.sys.journal.empty() ? "" : book.sys.journal.front());
    }
    // A missing file compares unequal to the damaged text, so only the damaged rows expect an
    // Audits.bad.
    const bool was_damaged = c.csv == damaged;
    ASSERT_EQ(book.sys.File(kFolder + "\\Audits.bad") != nullptr, was_damaged);
    if (was_damaged) {
      EXPECT_EQ(*book.sys.File(kFolder + "\\Audits.bad"), damaged) << "set aside byte for byte";
    }

    // The first tick counts the coin and begins the write; the second lets it land before the file
    // is read below.
    book.Look({67}, {}, {}, 2);
    EXPECT_EQ(book.audits.Lifetime().coin1, c.coins_before + 1);
    ASSERT_TRUE(ReadAuditFile(book.Csv())) << book.Csv();
    EXPECT_EQ(Lifetime(*ReadAuditFile(book.Csv())).coin1, c.coins_before + 1) << "on disk at once";
    // The record replaced is kept; a damaged file never takes the backup's place.
    const std::string* bak = book.sys.File(kFolder + "\\Audits.bak");
    // Where a good file was replaced, the backup is now that file instead of the older one. In the
    // other cases the backup stays as it was, or stays missing if there was none.
    if (c.csv == good) {
      EXPECT_EQ(*bak, good);
    } else if (c.bak) {
      EXPECT_EQ(*bak, *c.bak);
    } else {
      EXPECT_EQ(bak, nullptr);
    }
  }
}

TEST(AuditFile, AFileThatCannotBeReadAtTheStartIsNeverWrittenOverAndGetsTheRunsCountsLater) {
  Book book;
  const std::string before = kHeader + "\r\n2026-12-15,4,0,0,0,0,0,0,0,0,0\r\nsince 2026-12-01 08:05:09,4,0,0,0,0,0,0,0,0,0\r\n";
  book.sys.PutFile(kCsv, before);
  // The fake looks its files up by lower-case name, so the path has to be given in that form.
  book.sys.unreadable_files.insert(fake::FakeSystem::Lower(kCsv));
  book.audits.Load();
  EXPECT_TRUE(book.sys.Logged("could not read C:\\cab\\Audits.csv (Access is denied.): this run's counts are added"));
  // The coin is counted in memory only. A coin would normally be written at once and the time once
  // a second, so 1500 ms give the audits occasion enough to write over the file if they were going
  // to.
  book.Look({67}, {}, {}, 1500);
  EXPECT_EQ(book.Csv(), before) << "left as it is";
  book.sys.unreadable_files.clear();
  // The file can be read again, and within this second the audits read it and write the two
  // records merged.
  book.Look({}, {}, {}, 1000);
  const std::optional<AuditRecord> after = ReadAuditFile(book.Csv());
  ASSERT_TRUE(after) << book.Csv();
  // The run's coin gets a day row of its own beside the one from disk, and the since block becomes
  // 4 + 1 = 5. The since time is the file's, not the start of this run, because the file's period
  // began earlier.
  EXPECT_EQ(after->days.at({2026, 12, 15}).coin1, 4u);
  EXPECT_EQ(after->days.at({2026, 12, 16}).coin1, 1u);
  EXPECT_EQ(after->since.coin1, 5u);
  EXPECT_EQ(after->since_at, (LocalTime{{2026, 12, 1}, 8, 5, 9}));
  EXPECT_EQ(book.audits.Lifetime().coin1, 5u);
}

TEST(AuditFile, WrittenWithinASecondWhileCountsChangeAndOneWriteAtATime) {
  Book book;
  // A write now stays pending for 300 ms, which leaves room to count a second coin while the first
  // is on its way.
  book.sys.write_ms = 300;  // a slow card
  book.audits.Load();
  book.Look({}, {}, {}, 10);
  EXPECT_EQ(book.sys.File(kCsv), nullptr) << "nothing changed yet";
  book.Look({67}, {}, {}, 1);
  EXPECT_EQ(book.sys.pending_writes.size(), 1u) << "a coin goes at once";
  book.Look({}, {}, {}, 1);
  // The tick before let C go, so this is a new press. It is counted in memory at once, but its
  // write may not begin while another is pending, or the two could land in the wrong order.
  book.Look({67}, {}, {}, 1);
  EXPECT_EQ(book.sys.pending_writes.size(), 1u) << "the next waits for the write under way";
  book.Look({}, {}, {}, 300);
  ASSERT_TRUE(ReadAuditFile(book.Csv()));
  // The file holds the counts as they were when the write began, so the second coin is not in it
  // yet.
  EXPECT_EQ(ReadAuditFile(book.Csv())->since.coin1, 1u);
  // The second write begins when the first is done and takes its own 300 ms; the 10 ticks more
  // allow for its start.
  book.Look({}, {}, {}, 310);
  EXPECT_EQ(ReadAuditFile(book.Csv())->since.coin1, 2u) << "the second coin within a second";
  // Time alone: once a second.
  const auto writes = [&] { return std::count(book.sys.log.begin(), book.sys.log.end(), "WriteLater"); };
  const auto before = writes();
  book.Look({}, {}, {}, 5000);
  // About one write a second is expected in 5000 ms. The margin of one either way allows for where
  // in a second the stretch begins and ends.
  EXPECT_GE(writes() - before, 4);
  EXPECT_LE(writes() - before, 6);
}

// ---- the since block

TEST(AuditSince, ClearedOnlyByTheEditorsRequestAndOnceForEachRequest) {
  Book book;
  book.sys.PutFile(kCsv, kHeader + "\r\n2026-12-15,4,0,0,0,0,0,0,0,0,0\r\nsince 2026-12-01 08:05:09,4,0,0,0,0,0,0,0,0,0\r\n");
  book.audits.Load();
  // The 4 coins from the file and this one make 5. The second tick of the call lets the write land
  // before the slow ones begin.
  book.Look({67}, {}, {}, 2);
  EXPECT_EQ(book.audits.record().since.coin1, 5u);
  // The editor asks while the run goes, with a write under way: the counts
  // after the write's snapshot stay in the since block.
  book.sys.write_ms = 100;
  // The request is a file of its own, so the editor never has to write Audits.csv while the run is
  // writing it.
  book.sys.PutFile(kFolder + "\\Audits.clear", "since 2026-12-16 12:00:05\r\n");
  book.Look({}, {}, {}, 1);
  book.Look({67}, {}, {}, 1);  // handed over with 6 coins
  book.Look({}, {}, {}, 1);
  book.Look({67}, {}, {}, 120);  // one more while it is written
  // Long enough for the slow write to land and for the coin made meanwhile to be written after it.
  book.Look({}, {}, {}, 1200);
  EXPECT_TRUE(book.sys.Logged("audits: the counts since the last clear were cleared, as the editor asked at "
                              "2026-12-16 12:00:05"));
  // Seven coins have been counted and the write took 6 of them, so the clear leaves 1. Setting the
  // block to zero when the write is done would lose that coin.
  EXPECT_EQ(book.audits.record().since.coin1, 1u) << "the coin after the clear";
  EXPECT_EQ(book.audits.record().since_at, (LocalTime{{2026, 12, 16}, 12, 0, 5}));
  // The clear touches the since block only. The day rows keep 4 + 3 = 7 coins, and the lifetime
  // comes from them.
  EXPECT_EQ(book.audits.Lifetime().coin1, 7u) << "never cleared";
  const std::optional<AuditRecord> on_disk = ReadAuditFile(book.Csv());
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->since.coin1, 1u);
  EXPECT_EQ(on_disk->since_at, (LocalTime{{2026, 12, 16}, 12, 0, 5}));
  EXPECT_EQ(Lifetime(*on_disk).coin1, 7u);
  // The request stays on disk and clears nothing more.
  book.Look({}, {}, {}, 1);
  // Two seconds with the request file still in place: carried out again, it would take the since
  // count back down instead of letting it reach 2.
  book.Look({67}, {}, {}, 2000);
  EXPECT_EQ(book.audits.record().since.coin1, 2u);
  EXPECT_EQ(ReadAuditFile(book.Csv())->since.coin1, 2u);

  // The next run finds the request carried out already.
  Book next;
  // The second Book shares nothing with the first but the files, so it can tell only from them
  // that the request was carried out. Clearing again at Load would lose the 2 coins.
  next.sys.files = book.sys.files;
  next.audits.Load();
  EXPECT_EQ(next.audits.record().since.coin1, 2u);
}

TEST(AuditSince, ARequestMadeWhileNoRunWentIsCarriedOutAtTheNextStart) {
  Book book;
  book.sys.PutFile(kCsv, kHeader + "\r\n2026-12-15,4,0,0,0,0,0,0,0,0,0\r\nsince 2026-12-01 08:05:09,4,0,0,0,0,0,0,0,0,0\r\n");
  book.sys.PutFile(kFolder + "\\Audits.clear", ClearRequestFile({{2026, 12, 15}, 20, 0, 0}));
  // Load carries the request out by itself, before the first look. The since block is empty and
  // dated with the time of the request, not of this start, while the 4 coins stay in the lifetime.
  book.audits.Load();
  EXPECT_EQ(book.audits.record().since, AuditCounts{});
  EXPECT_EQ(book.audits.record().since_at, (LocalTime{{2026, 12, 15}, 20, 0, 0}));
  EXPECT_EQ(book.audits.Lifetime().coin1, 4u);
}

// ---- whole runs

class AuditRun : public ::testing::Test {
 protected:
  // The config starts from the default lines and a test changes only those it is about. The
  // changes have to be made before StartAndAttach, which reads the stored file.
  void Start(const std::function<void(fixtures::ConfigLines&)>& configure = {}) {
    fixtures::ConfigLines cfg;
    if (configure) configure(cfg);
    cab.Config(cfg.Bytes());
    ASSERT_TRUE(cab.StartAndAttach());
  }
  // Stops early once the app has asked to end, so that no pass runs on an app that is finished.
  void Passes(int n) {
    for (int i = 0; i < n && !cab.app.EndRequested(); ++i) cab.sys.Pass(cab.app);
  }
  // The result is empty both when there is no file and when its text is no valid record, so tests
  // assert it before they look at the counts.
  std::optional<AuditRecord> OnDisk() {
    const std::string* file = cab.sys.File(cabinet::kFolder + "\\Audits.csv");
    return file ? ReadAuditFile(*file) : std::nullopt;
  }
  cabinet::FakeCabinet cab;
};

TEST_F(AuditRun, ACoinHeldForManyTicksAndAStartAreOnDiskWithinASecond) {
  // Coin 1 on Q, for which qova presses the game's C; start 1 bound to C
  // as well, so that qova's own C would read as a start.
  cab.sys.shows_synthetic = true;
  // The second coin is moved off C, which is its default key. Otherwise C, bound to start 1 here,
  // would also count as a coin when the player presses it.
  Start([](fixtures::ConfigLines& cfg) {
    cfg.at(SettingsField::KeyC1) = "81";
    cfg.at(SettingsField::KeyC2) = "0";
    cfg.at(SettingsField::KeyS1) = "67";
  });
  cab.sys.held = {kQ};
  Passes(400);
  // Makes sure the case is real: the fake shows C as down because of qova, which is just what must
  // not count as start 1.
  ASSERT_TRUE(cab.sys.synthetic.count(67)) << "qova holds C for Q";
  cab.sys.held = {};
  // These passes with nothing held let qova's own C go and be forgotten, so that the C that
  // follows is taken as the player's.
  Passes(200);
  cab.sys.held = {67};
  Passes(5);
  cab.sys.held = {};
  Passes(1000);
  const std::optional<AuditRecord> record = OnDisk();
  ASSERT_TRUE(record);
  // The coin was held for 400 passes and is still one press.
  EXPECT_EQ(record->since.coin1, 1u);
  EXPECT_EQ(record->since.start1, 1u) << "the player's own C only";
  EXPECT_EQ(record->since.coin2, 0u);
}

TEST_F(AuditRun, FreePlaysRefillIsNoCreditUsedAndTheOrderlyEndWritesTheLastCounts) {
  Start([](fixtures::ConfigLines& cfg) { cfg.at(SettingsField::FreePlay) = "True"; });
  // A few passes for free play to fill the credits to 99 before the test takes any away.
  Passes(5);
  ASSERT_EQ(cab.mem().Get<std::int16_t>(cells::Credits.address), 99);
  // The lower value has to be counted before the refill writes 99 over it, or the credits would
  // vanish from the audits. The falls are 99 to 98 and 99 to 97, so 1 + 2 = 3.
  for (int credits : {98, 97}) {
    cab.mem().Set<std::int16_t>(cells::Credits.address, static_cast<std::int16_t>(credits));
    Passes(3);
    ASSERT_EQ(cab.mem().Get<std::int16_t>(cells::Credits.address), 99) << "refilled";
  }
  Passes(2600);
  // The last write is made slow, so an end that did not wait for it would leave older counts on
  // disk.
  cab.sys.write_ms = 50;
  const std::optional<int> code = cab.Ends([&] { cab.app.ExitBrambleton(); });
  ASSERT_TRUE(code);
  const std::optional<AuditRecord> record = OnDisk();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->since.credits_used, 3u) << "98 from 99, then 97 from 99";
  // The file and the memory agree on the seconds, which shows that the last save took in the time
  // up to the end.
  EXPECT_EQ(record->since.seconds_on, cab.app.audits().record().since.seconds_on);
  EXPECT_GE(record->since.seconds_on, 3u);
}

TEST_F(AuditRun, ACrashedGameStartedAgainIsCountedAsBoth) {
  Start([](fixtures::ConfigLines& cfg) { cfg.at(SettingsField::RestartGame) = "True"; });
  // These 3 credits go down with the process. The new game begins at 0, which would look like 3
  // credits used if the readings were compared across the crash.
  cab.mem().Set<std::int16_t>(cells::Credits.address, 3);
  Passes(5);
  cab.sys.processes[cab.game].running = false;
  // This is the Windows code for an access violation, so the exit reads as a crash and not as a
  // game that was closed.
  cab.sys.processes[cab.game].exit_code = 0xC0000005;
  // Waits until the app is attached and has a process again, so that the passes that follow belong
  // to the new game.
  ASSERT_TRUE(cab.RunUntil([&] { return cab.app.phase() == Phase::kAttached && cab.app.game().pid() != 0; }));
  // Gives the audits time to bring the crash and the restart to disk, where they are read next.
  Passes(1100);
  const std::optional<AuditRecord> record = OnDisk();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->since.game_crashes, 1u);
  EXPECT_EQ(record->since.game_restarts, 1u);
  EXPECT_EQ(record->since.credits_used, 0u) << "the new game's 0 credits are none used";
}

}  // namespace
}  // namespace qova
