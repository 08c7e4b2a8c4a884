/*
 * Checks how the top-score table travels between the game's memory and HIScore.dat, against a fake
 * system that keeps processes, files and a clock in memory. A test seeds the game's cells through
 * mem(), calls LoadHighScores, SaveHighScores or WriteTable, and then compares cells, file bytes,
 * result codes and the fake's write log. SetUp binds gm to the fake game; most table-driven tests
 * put a new sys in place and call SetUp again for each case, so that no file or cell carries over.
 * The last two groups do without the fixture and build a fake of their own.
 */
#include "gamemem/high_scores.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamemem/game_map.h"
#include "platform/fake/fake_platform.h"

namespace qova {
namespace {

using Slots = std::array<std::string, 5>;

// mem() and gm.PID() must name the same process, or the tests would seed one memory and the load
// and save would work on another.
constexpr ProcessId kPid = 300;
const std::string kFolder = "C:\\Games\\Brambleton";
// Several tests put the file as "hiscore.dat" and read it back under this spelling, so they rely
// on the fake ignoring case in file names.
const std::string kFile = kFolder + "\\HIScore.dat";

class HighScoreTest : public ::testing::Test {
 public:  // the case tables reach into the fixture
  // Besides the run before each test, the case loops call this by hand after replacing sys,
  // because the new sys has neither the game's memory nor a process for gm to be bound to.
  void SetUp() override {
    // The game's table before any load: top score 777, texts old1..old5,
    // 5 credits; the rest of each 20-byte slot holds NULs. The game's data
    // lies in one piece from the first text to the credits.
    mem().Map(kTableFirst, kTableEnd - kTableFirst);
    // The widths matter: the top score is a 32-bit cell and the credits a 16-bit one, which is
    // where the two number ranges in the load cases come from.
    mem().Set<std::int32_t>(cells::HighScore.address, 777);
    mem().Set<std::int16_t>(cells::Credits.address, 5);
    for (std::size_t i = 0; i < 5; ++i) PutSlot(i, "old" + std::to_string(i + 1));
    gm.PID(static_cast<std::int32_t>(kPid));
  }
  // The reference points into sys, so it must be fetched afresh after sys is replaced; that is why
  // the tests call mem() each time and do not keep the result.
  fake::FakeMemory& mem() { return sys.processes[kPid].memory; }
  // Writes just the bytes given and adds no NUL, so the tail of a longer old text stays: "AB" over
  // "old1" leaves "ABd1". NULs inside the string are written too, since the loop goes by size().
  void PutSlot(std::size_t slot, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      mem().Set<char>(cells::HighScoreText[slot].address + static_cast<std::uint32_t>(i), bytes[i]);
  }
  // A slot as the game shows it: up to 15 bytes, cut at the first NUL.
  std::string Slot(std::size_t slot) {
    // If there is no NUL in the 15 bytes, find() gives npos and substr() returns all 15.
    std::string text(15, '\0');
    EXPECT_TRUE(mem().Read(cells::HighScoreText[slot].address, text.data(), text.size()));
    return text.substr(0, text.find('\0'));
  }
  Slots AllSlots() { return {Slot(0), Slot(1), Slot(2), Slot(3), Slot(4)}; }
  std::int32_t HighScore() { return mem().Get<std::int32_t>(cells::HighScore.address); }
  std::int16_t Credits() { return mem().Get<std::int16_t>(cells::Credits.address); }
  // The fake cannot unmap, so rebuild the game's cells without those bytes.
  void Unmap(std::uint32_t address, std::uint32_t n) {
    // This has to be a copy, not a reference, because the next line wipes the memory it is taken
    // from.
    const fake::FakeMemory old = mem();
    mem() = fake::FakeMemory{};
    // The copy goes byte by byte, so a hole can be as small as one byte in the middle of a text
    // slot. Bytes outside this region are not carried over.
    const std::pair<std::uint32_t, std::uint32_t> regions[] = {{kTableFirst, kTableEnd - kTableFirst}};
    for (auto [start, length] : regions)
      for (std::uint32_t a = start; a < start + length; ++a)
        if (a < address || a >= address + n) mem().Set<unsigned char>(a, old.Get<unsigned char>(a));
  }

  // sys must be declared before gm and other: members are built in this order and destroyed in
  // reverse, and both accessors are built on sys.
  fake::FakeSystem sys;
  MemoryManager gm{sys};
  std::unique_ptr<MemoryManager> other;  // a second accessor, for binding cases
};

// Must match what SetUp writes. It is the expected result wherever a load leaves the texts alone,
// which includes a missing file: that sets score and credits to 0 but keeps the texts.
const Slots kOldSlots = {"old1", "old2", "old3", "old4", "old5"};

// ---- loading

struct LoadCase {
  const char* name;
  // An empty string is not the same as nullopt: it puts a file of no bytes, which is reported as
  // kNotATable and not as kNoFile.
  std::optional<std::string> file;  // nullopt: no file
  std::int32_t high_score;
  Slots slots;
  std::int16_t credits;
  // The default serves the cases that load, so a case names a result only when it expects another
  // one.
  LoadResult result = LoadResult::kLoaded;
};

// A file that is no table loads nothing: the game keeps its own table (top
// score 777, old1..old5, 5 credits), and the file is kept as HIScore.bad.
TEST_F(HighScoreTest, LoadTakesOnlyASevenLineTable) {
  const Slots kAbcde = {"ALICE", "BOBBY", "CAROL", "DAVID", "EDDIE"};
  const std::vector<LoadCase> cases = {
      {"CR LF", " 12000 \r\nALICE\r\nBOBBY\r\nCAROL\r\nDAVID\r\nEDDIE\r\n 3 \r\n", 12000, kAbcde, 3},
      {"CR alone ends a line", " 12000 \rALICE\rBOBBY\rCAROL\rDAVID\rEDDIE\r 3 \r", 12000, kAbcde, 3},
      {"LF alone ends a line", " 12000 \nALICE\nBOBBY\nCAROL\nDAVID\nEDDIE\n 3 \n", 12000, kAbcde, 3},
      {"mixed line ends", " 12000 \nALICE\r\nBOBBY\rCAROL\nDAVID\r\nEDDIE\r 3 ", 12000, kAbcde, 3},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF 12000 \r\nALICE\r\nBOBBY\r\nCAROL\r\nDAVID\r\nEDDIE\r\n 3 \r\n", 12000,
       kAbcde, 3},
      {"the mark and LF alone", "\xEF\xBB\xBF 12000 \nALICE\nBOBBY\nCAROL\nDAVID\nEDDIE\n 3 \n", 12000, kAbcde, 3},
      {"blanks at the ends of lines", " 12000 \t\r\nALI  \r\nBOBBY\r\nCAROL\nDAVID\rEDDIE\r\n 3\t\r\n", 12000,
       {"ALI  ", "BOBBY", "CAROL", "DAVID", "EDDIE"}, 3},
      {"last line without terminator", "1\r\nA1234\r\nB1234\r\nC1234\r\nD1234\r\nE1234\r\n42", 1,
       {"A1234", "B1234", "C1234", "D1234", "E1234"}, 42},
      {"shorter text keeps the old tail", "1\r\nAB\r\nBOBBY\r\nCAROL\r\nDAVID\r\nEDDIE\r\n 3 \r\n", 1,
       {"ABd1", "BOBBY", "CAROL", "DAVID", "EDDIE"}, 3},
      {"empty line 3 leaves slot 2", " 1 \r\nALICE\r\n\r\nCAROL\r\nDAVID\r\nEDDIE\r\n 3 \r\n", 1,
       {"ALICE", "old2", "CAROL", "DAVID", "EDDIE"}, 3},
      {"range limits and signs", "-2147483648\r\nA\r\nB\r\nC\r\nD\r\nE\r\n\t-32768 \r\n", -2147483647 - 1,
       {"Ald1", "Bld2", "Cld3", "Dld4", "Eld5"}, -32768},
      {"explicit plus sign", "+12\r\nA\r\nB\r\nC\r\nD\r\nE\r\n+32767\r\n", 12,
       {"Ald1", "Bld2", "Cld3", "Dld4", "Eld5"}, 32767},
      {"every printable character",
       "1\r\n !\"#$%&'()*+,-./\r\n0123456789:;<=>?@\r\nABCXYZ[\\]^_`\r\nabcxyz{|}~\r\nE\r\n2", 1,
       {" !\"#$%&'()*+,-.", "0123456789:;<=>", "ABCXYZ[\\]^_`", "abcxyz{|}~", "Eld5"}, 2},
      {"missing file", std::nullopt, 0, kOldSlots, 0, LoadResult::kNoFile},
      // Not a table:
      {"empty file", "", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"three lines", " 500 \r\nANNA\r\nBERT\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"six lines", "1\r\nA\r\nB\r\nC\r\nD\r\nE\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"lines after the seventh", "1\r\nAAAAA\r\nBBBBB\r\nCCCCC\r\nDDDDD\r\nEEEEE\r\n2\r\n9\r\n", 777, kOldSlots, 5,
       LoadResult::kNotATable},
      {"an empty eighth line", "1\r\nA\r\nB\r\nC\r\nD\r\nE\r\n2\r\n\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"LF inside what was one line", "7\n8\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"non-numeric line 1", "abc\r\nALICE\r\nBOBBY\r\nCAROL\r\nDAVID\r\nEDDIE\r\n 3 \r\n", 777, kOldSlots, 5,
       LoadResult::kNotATable},
      {"empty line 1", "\r\nALICE\r\nBOBBY\r\nCAROL\r\nDAVID\r\nEDDIE\r\n 3 \r\n", 777, kOldSlots, 5,
       LoadResult::kNotATable},
      {"empty line 7", " 1 \r\nALICE\r\nBOBBY\r\nCAROL\r\nDAVID\r\nEDDIE\r\n\r\n", 777, kOldSlots, 5,
       LoadResult::kNotATable},
      {"40000 credits out of range", " 1 \r\nALICE\r\nBOBBY\r\nCAROL\r\nDAVID\r\nEDDIE\r\n 40000 \r\n", 777, kOldSlots,
       5, LoadResult::kNotATable},
      {"beyond 32 bits", "2147483648\r\nA\r\nB\r\nC\r\nD\r\nE\r\n1\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"a fraction", "1\r\nA\r\nB\r\nC\r\nD\r\nE\r\n1.5\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"blank inside a number", "1 2\r\nA\r\nB\r\nC\r\nD\r\nE\r\n3\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"a control byte in a name", "1\r\nA\x01\r\nB\r\nC\r\nD\r\nE\r\n2\r\n", 777, kOldSlots, 5,
       LoadResult::kNotATable},
      {"a tab in a name", "1\r\nA\tB\r\nB\r\nC\r\nD\r\nE\r\n2\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"the mark anywhere but the start", "1\r\n\xEF\xBB\xBF" "A\r\nB\r\nC\r\nD\r\nE\r\n2\r\n", 777, kOldSlots, 5,
       LoadResult::kNotATable},
      {"UTF-16 is not guessed at", std::string("\xFF\xFE" "1\0\r\0\n\0", 8), 777, kOldSlots, 5, LoadResult::kNotATable},
      {"DEL in a name", "1\r\nA\r\nB\x7F\r\nC\r\nD\r\nE\r\n2\r\n", 777, kOldSlots, 5, LoadResult::kNotATable},
      {"a byte above 127 in a name", "1\r\nA\r\nB\r\nC\xE9\r\nD\r\nE\r\n2\r\n", 777, kOldSlots, 5,
       LoadResult::kNotATable},
      {"a NUL in a name", std::string("1\r\nA\r\nB\r\nC\r\nD\0\r\nE\r\n2\r\n", 20), 777, kOldSlots, 5,
       LoadResult::kNotATable},
      {"binary garbage", std::string("\x89PNG\x1A\x00\xff\xfe\r\n\x03\x04", 12) + std::string(300, '\xc3'), 777,
       kOldSlots, 5, LoadResult::kNotATable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so that gm, which was built on this very object, stays usable.
    sys = fake::FakeSystem{};
    SetUp();
    if (c.file) sys.PutFile(kFolder + "\\hiscore.dat", *c.file);
    std::string why;
    EXPECT_EQ(LoadHighScores(sys, &gm, kFolder, &why), c.result);
    EXPECT_EQ(HighScore(), c.high_score);
    EXPECT_EQ(AllSlots(), c.slots);
    EXPECT_EQ(Credits(), c.credits);
    const std::string* bad = sys.File(kFolder + "\\HIScore.bad");
    // The bytes go to HIScore.bad as a copy: the original must still be there as well, so a
    // refused file exists twice until the next save.
    if (c.result == LoadResult::kNotATable) {
      // An ASSERT, since the next line dereferences the pointer; a failure here ends the whole
      // test, not just this case.
      ASSERT_NE(bad, nullptr);
      EXPECT_EQ(*bad, *c.file) << "kept byte for byte";
      EXPECT_EQ(*sys.File(kFile), *c.file) << "left in place until the save replaces it";
      EXPECT_FALSE(why.empty());
    } else {
      EXPECT_EQ(bad, nullptr);
      EXPECT_EQ(why, "");
    }
  }
}

// A table another program holds, or that cannot be read, is not a missing
// one: the game keeps its own table (no top score of 0 to be saved over
// the file), and the next save that can read the file keeps it as the backup.
TEST_F(HighScoreTest, ATableThatIsThereButCannotBeReadIsNotTakenForNone) {
  const std::string table = " 12000 \r\nALICE\r\nBOBBY\r\nCAROL\r\nDAVID\r\nEDDIE\r\n 3 \r\n";
  // The held case must come last: the save after the loop works on the sys it leaves behind, where
  // the hold runs out with time. A file marked unreadable would stay so.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held by another program" : "unreadable");
    sys = fake::FakeSystem{};
    SetUp();
    sys.PutFile(kFile, table);
    // The hold lasts 1000 ms of the fake's clock, so the load sees it and the save after now_ms +=
    // 1000 does not.
    if (held) sys.Hold(kFile, 1000);
    else sys.unreadable_files.insert(fake::FakeSystem::Lower(kFile));
    std::string why;
    EXPECT_EQ(LoadHighScores(sys, &gm, kFolder, &why), LoadResult::kUnreadable);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(HighScore(), 777);
    EXPECT_EQ(AllSlots(), kOldSlots);
    EXPECT_EQ(Credits(), 5);
    // Nothing is set aside, for the load never saw the bytes and cannot tell whether they are a
    // table.
    EXPECT_EQ(sys.File(kFolder + "\\HIScore.bad"), nullptr);
  }
  sys.now_ms += 1000;  // let go
  ASSERT_EQ(SaveHighScores(sys, &gm, kFolder, false), SaveResult::kSaved);
  EXPECT_EQ(*sys.File(kFolder + "\\HIScore.bak"), table);
}

TEST_F(HighScoreTest, NotATableSaysWhyAndReplacesAnOlderSetAside) {
  const struct {
    std::string file;
    const char* why;
  } cases[] = {
      {"1\r\nA\r\nB\r\n", "it has 3 lines, not 7"},
      {"x\r\nA\r\nB\r\nC\r\nD\r\nE\r\n2\r\n", "line 1 is not a whole number from -2147483648 to 2147483647"},
      {"1\r\nA\r\nB\r\nC\r\nD\x02\r\nE\r\n2\r\n", "line 5 holds bytes that are not printable text"},
      {"1\r\nA\r\nB\r\nC\r\nD\r\nE\r\n32768\r\n", "line 7 is not a whole number from -32768 to 32767"},
  };
  // sys is kept from case to case here. Each pass puts a new file and an older HIScore.bad, so the
  // copy must overwrite what is there and not merely fill a gap.
  for (const auto& c : cases) {
    sys.PutFile(kFolder + "\\HIScore.bad", "an older one");
    sys.PutFile(kFile, c.file);
    std::string why;
    EXPECT_EQ(LoadHighScores(sys, &gm, kFolder, &why), LoadResult::kNotATable);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(*sys.File(kFolder + "\\HIScore.bad"), c.file);
  }
  // A copy that cannot be made is told; nothing is loaded all the same.
  sys.writes_fail = true;
  std::string why;
  // HIScore.dat is still the one from the last case, with 32768 credits, one more than a signed
  // 16-bit cell can hold.
  EXPECT_EQ(LoadHighScores(sys, &gm, kFolder, &why), LoadResult::kNotATable);
  EXPECT_NE(why.find("could not be kept as HIScore.bad"), std::string::npos) << why;
  EXPECT_EQ(HighScore(), 777);
}

TEST_F(HighScoreTest, LoadWritesFiveBytesAndLeavesTheSlotsOldNul) {
  // The length of 11 keeps the bytes behind the NUL, which show whether the load touches anything
  // past its own five.
  PutSlot(0, std::string("OLDNAME\0ZZZ", 11));
  sys.PutFile(kFolder + "\\hiscore.dat", "1\r\nALICE\r\nB\r\nC\r\nD\r\nE\r\n2\r\n");
  LoadHighScores(sys, &gm, kFolder);
  // Filled with "?" so that a byte the read did not deliver cannot pass for a NUL.
  std::string raw(12, '?');
  mem().Read(cells::HighScoreText[0].address, raw.data(), raw.size());
  // ALICE replaces OLDNA, and "ME", the old NUL and "ZZZ" stay, followed by the slot's untouched
  // twelfth byte. The game would therefore show "ALICEME".
  EXPECT_EQ(raw, std::string("ALICEME\0ZZZ\0", 12));
}

TEST_F(HighScoreTest, LoadWithoutGameMemoryDoesNothing) {
  sys.PutFile(kFolder + "\\hiscore.dat", "1\r\nA\r\nB\r\nC\r\nD\r\nE\r\n2\r\n");
  // The valid file makes the point: the null accessor alone stops the load.
  EXPECT_EQ(LoadHighScores(sys, nullptr, kFolder), LoadResult::kNoGameMemory);
  EXPECT_EQ(HighScore(), 777);
}

// ---- saving

TEST_F(HighScoreTest, SaveWritesTheExactBytesAtomically) {
  mem().Set<std::int32_t>(cells::HighScore.address, 12000);
  // Each text brings its own NUL. "T1" and a NUL over "old1" leave a "1" behind the NUL, and the
  // save must stop before it.
  for (std::size_t i = 0; i < 5; ++i) PutSlot(i, "T" + std::to_string(i + 1) + '\0');
  mem().Set<std::int16_t>(cells::Credits.address, 3);

  EXPECT_EQ(SaveHighScores(sys, &gm, kFolder, false), SaveResult::kSaved);
  ASSERT_NE(sys.File(kFile), nullptr);
  EXPECT_EQ(*sys.File(kFile), " 12000 \r\nT1\r\nT2\r\nT3\r\nT4\r\nT5\r\n 3 \r\n");
  // The log holds a single entry: with no earlier file there is nothing to back up, and the table
  // is written in one atomic step.
  EXPECT_EQ(sys.log, std::vector<std::string>{"WriteAtomic " + kFile});
}

struct SaveCase {
  const char* name;
  // Takes the fixture by reference and runs after SetUp, so it only states how the case differs
  // from the seeded table.
  std::function<void(HighScoreTest&)> setup;
  bool free_play;
  std::string expected;
};

TEST_F(HighScoreTest, SaveFormatsEachLine) {
  // A number that is not negative gets a blank where the minus would stand, and each number is
  // followed by one blank: 777 becomes " 777 " and -5 becomes "-5 ". The 20 letters A to T fill
  // slot 2 with no NUL, so the save stops by count after the 15th, O. Under free play the credits
  // cell is not needed, so the save succeeds even with that cell unmapped.
  const std::vector<SaveCase> cases = {
      {"negative numbers have no leading blank",
       [](HighScoreTest& t) {
         t.mem().Set<std::int32_t>(cells::HighScore.address, -5);
         t.mem().Set<std::int16_t>(cells::Credits.address, -1);
       },
       false, "-5 \r\nold1\r\nold2\r\nold3\r\nold4\r\nold5\r\n-1 \r\n"},
      {"free play saves 0 credits",
       [](HighScoreTest& t) { t.mem().Set<std::int16_t>(cells::Credits.address, 99); }, true,
       " 777 \r\nold1\r\nold2\r\nold3\r\nold4\r\nold5\r\n 0 \r\n"},
      {"free play does not need the credits cell",
       [](HighScoreTest& t) { t.Unmap(cells::Credits.address, 2); },
       true, " 777 \r\nold1\r\nold2\r\nold3\r\nold4\r\nold5\r\n 0 \r\n"},
      {"five characters and a NUL save as five",
       [](HighScoreTest& t) { t.PutSlot(1, std::string("ABCDE\0XYZ", 9)); }, false,
       " 777 \r\nold1\r\nABCDE\r\nold3\r\nold4\r\nold5\r\n 5 \r\n"},
      {"fifteen characters without NUL save whole and no more",
       [](HighScoreTest& t) { t.PutSlot(2, "ABCDEFGHIJKLMNOPQRST"); }, false,
       " 777 \r\nold1\r\nold2\r\nABCDEFGHIJKLMNO\r\nold4\r\nold5\r\n 5 \r\n"},
      {"empty slot saves an empty line", [](HighScoreTest& t) { t.PutSlot(4, std::string(4, '\0')); }, false,
       " 777 \r\nold1\r\nold2\r\nold3\r\nold4\r\n\r\n 5 \r\n"},
      {"zero", [](HighScoreTest& t) { t.mem().Set<std::int32_t>(cells::HighScore.address, 0); }, false,
       " 0 \r\nold1\r\nold2\r\nold3\r\nold4\r\nold5\r\n 5 \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sys = fake::FakeSystem{};
    SetUp();
    c.setup(*this);
    EXPECT_EQ(SaveHighScores(sys, &gm, kFolder, c.free_play), SaveResult::kSaved);
    ASSERT_NE(sys.File(kFile), nullptr);
    EXPECT_EQ(*sys.File(kFile), c.expected);
  }
}

TEST_F(HighScoreTest, SavedTableLoadsBackIntoAFreshGame) {
  mem().Set<std::int32_t>(cells::HighScore.address, 31337);
  PutSlot(0, "ABCDEFGHIJKLMNO");
  mem().Set<std::int16_t>(cells::Credits.address, 12);
  ASSERT_EQ(SaveHighScores(sys, &gm, kFolder, false), SaveResult::kSaved);

  // Copied out before sys is replaced, as the pointer from File() leads into the old one.
  const std::string saved = *sys.File(kFile);
  sys = fake::FakeSystem{};
  SetUp();
  // Clears the seeded texts, so that "old2" to "old5" can only come back from the file.
  for (std::size_t i = 0; i < 5; ++i) PutSlot(i, std::string(15, '\0'));
  sys.PutFile(kFile, saved);
  LoadHighScores(sys, &gm, kFolder);
  EXPECT_EQ(HighScore(), 31337);
  EXPECT_EQ(AllSlots(), (Slots{"ABCDEFGHIJKLMNO", "old2", "old3", "old4", "old5"}));
  EXPECT_EQ(Credits(), 12);
}

// A table of zeros or a half-read table must never replace the real file.
struct KeepCase {
  const char* name;
  // Brings the game into the state under test and returns the accessor to hand to the save: null,
  // the fixture's gm, or other, which the fixture owns so that it outlives the lambda.
  std::function<MemoryManager*(HighScoreTest&)> game_mem;
  SaveResult result;
};

TEST_F(HighScoreTest, SaveLeavesTheFileIntactWhenTheGameCannotBeRead) {
  // The results tell two situations apart. With no accessor, or one never bound to an open
  // process, the save reports kNoGameMemory; once bound, a failing read gives kMemoryUnreadable,
  // also when the process has ended since. Offset 14 is the last of the 15 bytes read from a slot,
  // so one missing byte is enough to call off the save.
  const std::vector<KeepCase> cases = {
      {"GameMem absent", [](HighScoreTest&) { return static_cast<MemoryManager*>(nullptr); }, SaveResult::kNoGameMemory},
      {"GameMem never bound",
       [](HighScoreTest& t) {
         t.other = std::make_unique<MemoryManager>(t.sys);
         return t.other.get();
       },
       SaveResult::kNoGameMemory},
      {"process could not be opened",
       [](HighScoreTest& t) {
         // Must be set before PID() is called, as the case is about a binding that fails from the
         // start.
         t.sys.processes[kPid].openable = false;
         t.other = std::make_unique<MemoryManager>(t.sys);
         t.other->PID(static_cast<std::int32_t>(kPid));
         return t.other.get();
       },
       SaveResult::kNoGameMemory},
      {"game has ended",
       [](HighScoreTest& t) {
         t.sys.processes.erase(kPid);
         return &t.gm;
       },
       SaveResult::kMemoryUnreadable},
      {"top score unreadable",
       [](HighScoreTest& t) {
         t.Unmap(cells::HighScore.address, 4);
         return &t.gm;
       },
       SaveResult::kMemoryUnreadable},
      {"one text slot unreadable",
       [](HighScoreTest& t) {
         t.Unmap(cells::HighScoreText[3].address + 14, 1);
         return &t.gm;
       },
       SaveResult::kMemoryUnreadable},
      {"credits unreadable without free play",
       [](HighScoreTest& t) {
         t.Unmap(cells::Credits.address, 2);
         return &t.gm;
       },
       SaveResult::kMemoryUnreadable},
  };
  const std::string existing = " 9999 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 7 \r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sys = fake::FakeSystem{};
    SetUp();
    sys.PutFile(kFile, existing);
    // Runs after SetUp and PutFile, because several cases take away what SetUp has just mapped or
    // bound.
    MemoryManager* game_mem = c.game_mem(*this);
    EXPECT_EQ(SaveHighScores(sys, game_mem, kFolder, false), c.result);
    EXPECT_EQ(*sys.File(kFile), existing);
    EXPECT_TRUE(sys.log.empty());  // not even an attempt to write
  }
}

TEST_F(HighScoreTest, SaveReportsAFailedWriteAndKeepsTheOldFile) {
  const std::string existing = " 9999 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 7 \r\n";
  sys.PutFile(kFile, existing);
  sys.writes_fail = true;
  Failure failure;
  // The game is readable here, so the write is what fails; the reason comes back through the
  // optional last argument.
  EXPECT_EQ(SaveHighScores(sys, &gm, kFolder, false, &failure), SaveResult::kWriteFailed);
  EXPECT_FALSE(failure.Text().empty());
  EXPECT_EQ(*sys.File(kFile), existing);
}

}  // namespace
}  // namespace qova

namespace qova {
namespace {

TEST(HighScoreSlotTest, OverlongLineIsCutToTheSlot) {
  fake::FakeSystem sys;
  sys.processes[7].memory.Map(0x420000, 0x5000);
  MemoryManager gm(sys);
  gm.PID(7);
  const std::string folder = "C:\\cab";
  // 40 characters are more than a whole 20-byte slot holds, so a missing cut would show in the
  // bytes compared below.
  sys.PutFile(folder + "\\hiscore.dat", " 1 \r\n" + std::string(40, 'X') + "\r\nB\r\nC\r\nD\r\nE\r\n 0 \r\n");
  LoadHighScores(sys, &gm, folder);
  // Reads the full 20 bytes: 15 times X, then five NULs the load has not touched.
  EXPECT_EQ(gm.readStringN(20, cells::HighScoreText[0].address), std::string(15, 'X') + std::string(5, '\0'));
  // Slot 1 holds its own line and nothing spilled over from the long one.
  EXPECT_EQ(gm.readString(15, cells::HighScoreText[1].address), "B");
}

}  // namespace
}  // namespace qova

namespace qova {
namespace {

// What the save keeps of the file it replaces: a table as HIScore.bak, and
// anything else as HIScore.bad, should it not have been set aside already.
TEST(WriteTableTest, TheFileItReplacesIsKept) {
  const std::string folder = "C:\\cab";
  const std::string table_file = " 5 \r\nA\r\nB\r\nC\r\nD\r\nE\r\n 1 \r\n";
  struct Case {
    const char* name;
    // What lies in the folder before the save; nullopt means no such file.
    std::optional<std::string> before, bad_before;
    // What must lie there afterwards. Kept files are compared byte for byte, so the table with the
    // mark and bare LFs must not be rewritten in the game's form.
    std::optional<std::string> bak, bad;
  } cases[] = {
      {"no file", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a table goes to HIScore.bak", table_file, std::nullopt, table_file, std::nullopt},
      {"garbage goes to HIScore.bad", std::string("\x01garbage"), std::nullopt, std::nullopt, std::string("\x01garbage")},
      {"garbage set aside already stays so", std::string("junk"), std::string("junk"), std::nullopt, std::string("junk")},
      {"a table in an editor's form goes to HIScore.bak", std::string("\xEF\xBB\xBF 5 \nA \nB\nC\nD\nE\n 1"),
       std::nullopt, std::string("\xEF\xBB\xBF 5 \nA \nB\nC\nD\nE\n 1"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeSystem sys;
    if (c.before) sys.PutFile(folder + "\\HIScore.dat", *c.before);
    if (c.bad_before) sys.PutFile(folder + "\\HIScore.bad", *c.bad_before);
    // The credits are left at their default, which the save writes as " 0 ".
    HighScoreTable t;
    t.high_score = 31337;
    t.texts = {"Q", "O", "V", "A", "!"};
    ASSERT_EQ(WriteTable(sys, folder, t, false), SaveResult::kSaved);
    EXPECT_EQ(*sys.File(folder + "\\HIScore.dat"), " 31337 \r\nQ\r\nO\r\nV\r\nA\r\n!\r\n 0 \r\n");
    // Turns the null pointer of an absent file into nullopt, so "no file" can be compared like any
    // other content.
    auto file = [&](const char* name) -> std::optional<std::string> {
      const std::string* f = sys.File(folder + name);
      return f ? std::optional<std::string>(*f) : std::nullopt;
    };
    EXPECT_EQ(file("\\HIScore.bak"), c.bak);
    EXPECT_EQ(file("\\HIScore.bad"), c.bad);
  }
}

}  // namespace
}  // namespace qova
