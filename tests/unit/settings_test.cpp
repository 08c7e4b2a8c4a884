/*
 * Pins how a settings file's bytes become a SettingsRecord, and how a record is written back as
 * bytes or as a log line. Most tests start from DefaultLines(), change single lines through At(),
 * glue them with Join() and hand the bytes to ParseSettings or CheckSettings. The two differ on
 * bad input: ParseSettings takes what converts and leaves the rest at zero, while CheckSettings
 * also lists problems and fills refused fields from a fallback record. Expected records come from
 * DefaultRecord() with single fields changed, or from Mixed(), which runs the reader over lines
 * blended from two files. The Convert tests pin the rules for a single line's text, on which the
 * results for whole files rest.
 */
#include "settings/settings.h"

#include "tests/common/default_config.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qova {
namespace {

using namespace std::string_literals;

using F = SettingsField;

// The editor's defaults, line texts without their CR LF.
std::vector<std::string> DefaultLines() { return fixtures::ConfigLines{}.lines; }

// The field's line among a file's lines.
std::string& At(std::vector<std::string>& lines, SettingsField field) {
  return lines.at(static_cast<std::size_t>(LineOf(field) - 1));
}

// What those lines read as: the editor's defaults (which the editor's own
// tests pin), with the 3 extra lives the fixture's ExtraLives line holds.
SettingsRecord DefaultRecord() {
  SettingsRecord r = DefaultSettings();
  r.ExtraLives = 3;
  return r;
}

// Puts `end` after the last line too, so the result is a fully terminated file; a test of an
// unterminated one has to cut the final end off itself. No lines at all give an empty string.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const auto& line : lines) out += line + end;
  return out;
}

// `text` as UTF-16 with its byte-order mark, little or big end first; each
// char of `text` is one code unit, so ASCII text and "\xD83D" alike.
std::string Utf16(std::u16string_view text, bool little, bool mark = true) {
  std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
  for (const char16_t unit : text) {
    // The digit '1' is unit 0x0031: little end first it becomes the bytes 31 00, big end first 00
    // 31.
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out += little ? low : high;
    out += little ? high : low;
  }
  return out;
}
// Copies each char into one code unit without decoding, so it holds for ASCII alone. A byte from
// 0x80 up would be sign-extended where char is signed, and UTF-8 sequences would stay split.
std::u16string Wide(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// --- The editor's file ---------------------------------------------------

TEST(SettingsFile, EditorDefaultsParseToTheirValues) {
  EXPECT_EQ(ParseSettings(Join(DefaultLines(), "\r\n")), DefaultRecord());
}

TEST(SettingsFile, EditorDefaultsWriteBackByteForByte) {
  const std::string bytes = Join(DefaultLines(), "\r\n");
  // The reader drops blanks at a line's end, so SettingsFile has to put them back from each
  // field's own line form, as in "-1 ". Comparing bytes rather than records is what catches a lost
  // blank or a wrong line end.
  EXPECT_EQ(SettingsFile(ParseSettings(bytes)), bytes);
}

TEST(SettingsFile, DefaultsAreTheEditorsFileAfterBothDefaultsButtons) {
  auto lines = DefaultLines();
  At(lines, F::ExtraLives) = " 2 ";  // the editor opens on 2 extra lives
  EXPECT_EQ(SettingsFile(DefaultSettings()), Join(lines, "\r\n"));
  EXPECT_EQ(ParseSettings(Join(lines, "\r\n")), DefaultSettings());
}

// The file as a person's editor may leave it reads as the editor's own.
TEST(SettingsFile, LineEndsByteOrderMarkAndEndBlanksReadTheSameRecord) {
  const auto lines = DefaultLines();
  std::string unterminated = Join(lines, "\r\n");
  // Cuts the two characters CR and LF, leaving the last line's text whole but without an end.
  unterminated.resize(unterminated.size() - 2);
  std::string mixed, blanks;
  const std::vector<std::string> ends = {"\r\n", "\r", "\n"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A CR alone before an empty line that ends in LF would make one CR LF
    // of the two ends.
    const bool before_empty = i + 1 < lines.size() && lines[i + 1].empty();
    mixed += lines[i] + (before_empty && ends[i % ends.size()] == "\r" ? "\r\n" : ends[i % ends.size()]);
    blanks += lines[i] + (i % 2 ? " \t " : "\t") + "\r\n";
  }
  const std::vector<std::pair<const char*, std::string>> files = {
      {"CR alone", Join(lines, "\r")},
      {"LF alone", Join(lines, "\n")},
      {"CR LF, CR and LF mixed", mixed},
      {"last line unterminated", unterminated},
      {"lines after 32", Join(lines, "\r\n") + "1\r\nTrue\r\n\r\n"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + Join(lines, "\r\n")},
      {"blanks at every line's end", blanks},
      {"all at once", "\xEF\xBB\xBF" + Join(lines, " \n")},
      {"UTF-16, little end first", Utf16(Wide(Join(lines, "\r\n")), true)},
      {"UTF-16, big end first", Utf16(Wide(Join(lines, "\r\n")), false)},
      {"UTF-16 with LF alone and end blanks", Utf16(Wide(Join(lines, " \t\n")), true)},
  };
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(ParseSettings(bytes), DefaultRecord()) << name;
    // The fallback is an empty record, so a default other than zero that was wrongly taken from it
    // shows up in the comparison of records below.
    const CheckedSettings c = CheckSettings(bytes, SettingsRecord{});
    EXPECT_TRUE(c.problems.empty()) << name << ": " << DescribeProblems(c.problems, 3);
    EXPECT_EQ(c.record, DefaultRecord()) << name;
  }
}

TEST(SettingsFile, LinesAsTheReaderSplitsThem) {
  // A line end closes a line and does not open another, so "a\r\nb\r\n" is two lines and not
  // three. The splitter takes UTF-16's mark as text although ParseSettings reads UTF-16 files, so
  // decoding has to come before the split. Some literals are broken before a digit because a hex
  // escape would otherwise swallow it: "\xBF1" would be a single escape.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"\xEF\xBB\xBF", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},  // LF, then CR: two line ends
      {"a\r\n\r\n", {"a", ""}},
      {" a \t\r\n\t\r\n", {" a", ""}},  // only the end's blanks go
      {"\xEF\xBB\xBF 7 \r\n", {" 7"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "1", {"\xEF\xBB\xBF" "1"}},  // one mark only
      {"1\r\n\xEF\xBB\xBF" "2", {"1", "\xEF\xBB\xBF" "2"}},  // only at the start
      {"\xFF\xFE" "1", {"\xFF\xFE" "1"}},                     // UTF-16's mark is text
      {"a\x0B\x0C\xA0", {"a\x0B\x0C\xA0"}},                 // no other blanks
  };
  for (const auto& [bytes, expected] : cases) {
    const std::vector<std::string_view> got = TextFileLines(bytes);
    // The views are copied into strings because a vector of string_view has no == with a vector of
    // string.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), expected) << testing::PrintToString(bytes);
  }
}

TEST(SettingsFile, MissingOrEmptyFileLeavesZeroState) {
  // A nullopt stands for a file that is not there and "" for one without content; both must give
  // the same record. ExitButtonsAnd is optional so that "no line was read" stays apart from "the
  // line was empty", which the next test pins.
  for (const auto& bytes : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    const SettingsRecord r = ParseSettings(bytes);
    EXPECT_EQ(r, SettingsRecord{});
    EXPECT_FALSE(r.ExitButtonsAnd.has_value());
    EXPECT_FALSE(r.ExitButtonsAndSet());
  }
}

TEST(SettingsFile, OneEmptyLineGivesExitButtonsAndAnEmptyValue) {
  SettingsRecord expected;
  // The single empty line is read again for every later field. Numbers and flags cannot convert it
  // and stay at zero, but a text field takes it as it is, so ExitButtonsAnd goes from absent to
  // "".
  expected.ExitButtonsAnd = "";
  expected.Lockdown = false;  // a file that ends before its line
  EXPECT_EQ(ParseSettings("\r\n"s), expected);
  EXPECT_EQ(ParseSettings("\r"s), expected);
}

TEST(SettingsFile, MissingLinesConvertTheLastLineReadAgain) {
  // One line "27" stands for all 32 fields.
  SettingsRecord r = ParseSettings("27\r"s);
  EXPECT_EQ(r.KeyS1, 27);
  EXPECT_EQ(r.KeyExit2, 27);
  // A flag takes any nonzero number as true, so 27 switches the flags on, while the text fields
  // keep the characters "27".
  EXPECT_TRUE(r.ExitKeysAnd);
  EXPECT_EQ(r.JoyExit2, 27);
  EXPECT_EQ(r.ExitButtonsAnd, "27");
  EXPECT_EQ(r.JoyId, 27);
  EXPECT_TRUE(r.JoyForcePoll);
  EXPECT_EQ(r.Zoom, "27");
  EXPECT_EQ(r.Rotation, "27");
  EXPECT_TRUE(r.Fullscreen);
  EXPECT_EQ(r.BezelZoom, 27.0f);
  EXPECT_EQ(r.ResizeDelay, 27);
  EXPECT_TRUE(r.FreePlay);
  EXPECT_EQ(r.ExtraLives, 27);
  EXPECT_TRUE(r.Cocktail);

  // The file ends after line 21 ("-1 ", read without its end blank as "-1"):
  // the rest take -1 where it converts.
  auto lines = DefaultLines();
  lines.resize(21);
  r = ParseSettings(Join(lines, "\r\n"));
  SettingsRecord expected = DefaultRecord();
  expected.ExitButtonsAnd = "-1";
  expected.JoyId = -1;
  expected.JoyForcePoll = true;
  expected.Zoom = "-1";
  expected.Rotation = "-1";
  expected.Fullscreen = true;
  expected.BezelZoom = -1.0f;
  expected.ResizeDelay = -1;
  expected.FreePlay = true;
  expected.ExtraLives = -1;
  expected.Cocktail = true;
  expected.Lockdown = false;
  EXPECT_EQ(r, expected);

  // A last line that converts to nothing numeric leaves the numbers at zero.
  r = ParseSettings("49\r\nTrue\r\n"s);
  EXPECT_EQ(r.KeyS1, 49);
  EXPECT_EQ(r.KeyS2, 0);
  EXPECT_TRUE(r.ExitKeysAnd);
  EXPECT_TRUE(r.ExitButtonsAndSet());
  EXPECT_EQ(r.Zoom, "True");
  EXPECT_EQ(r.BezelZoom, 0.0f);
  EXPECT_TRUE(r.Cocktail);
}

TEST(SettingsFile, FailedLineLeavesOnlyItsOwnFieldAtZero) {
  // A line that is present but does not convert is not replaced by an earlier or later one, unlike
  // a missing line. The emptied ExitKeysAnd needs no change in `expected` because its default is
  // already off.
  auto lines = DefaultLines();
  At(lines, F::KeyS1) = "A";
  At(lines, F::ExitKeysAnd) = "";
  At(lines, F::JoyS1) = " 7 x";
  At(lines, F::BezelZoom) = "";
  At(lines, F::ExtraLives) = "three";
  SettingsRecord expected = DefaultRecord();
  expected.KeyS1 = 0;
  expected.JoyS1 = 0;
  expected.BezelZoom = 0.0f;
  expected.ExtraLives = 0;
  EXPECT_EQ(ParseSettings(Join(lines, "\r\n")), expected);
}

TEST(SettingsFile, TextLinesAreStoredExactly) {
  auto lines = DefaultLines();
  At(lines, F::Zoom) = " 100";
  // The NUL is appended as a char because a plain literal would end at it. It is no blank, so it
  // also shields the space before it from being dropped with the line's end blanks.
  At(lines, F::Rotation) = "9\t0 "s + '\0';
  const SettingsRecord r = ParseSettings(Join(lines, "\r\n"));
  EXPECT_EQ(r.Zoom, " 100");
  EXPECT_EQ(r.Rotation, "9\t0 "s + '\0');
}

TEST(SettingsFile, ExitButtonsAndKeepsLine22Text) {
  struct Case {
    std::string text;
    bool set;
  };
  // ExitButtonsAnd is kept as text and compared exactly, so "true" and " True" are not set,
  // although ConvertFlag would accept both as true.
  for (const Case& c : {Case{"True", true}, Case{"False", false}, Case{"true", false},
                        Case{" True", false}, Case{"", false}}) {
    auto lines = DefaultLines();
    At(lines, F::ExitButtonsAnd) = c.text;
    const SettingsRecord r = ParseSettings(Join(lines, "\r\n"));
    EXPECT_EQ(r.ExitButtonsAnd, c.text);
    EXPECT_EQ(r.ExitButtonsAndSet(), c.set) << '"' << c.text << '"';
  }
}

TEST(SettingsFile, SixteenBitFieldsHoldTheirRange) {
  struct Case {
    std::string text;
    std::int16_t value;
  };
  for (const SettingsField field : {F::ResizeDelay, F::ExtraLives}) {
    // A value outside the 16 bits must give 0, not a wrapped or clamped number. "32767.5" lies
    // halfway and goes to the even neighbour 32768, which no longer fits, so it gives 0 as well.
    for (const Case& c : {Case{"32767", 32767}, Case{"32768", 0}, Case{"-32768", -32768},
                          Case{"-32769", 0}, Case{"32767.5", 0}, Case{" 5 ", 5}}) {
      auto lines = DefaultLines();
      At(lines, field) = c.text;
      const SettingsRecord r = ParseSettings(Join(lines, "\r\n"));
      EXPECT_EQ(field == F::ResizeDelay ? r.ResizeDelay : r.ExtraLives, c.value)
          << NameOf(field) << " \"" << c.text << '"';
    }
  }
}

TEST(SettingsFile, VeryLongLineFailsAloneAndKeepsTheNextLines) {
  auto lines = DefaultLines();
  // About a million digits: the number fails for its size, and the lines behind it must still be
  // found at their places.
  At(lines, F::KeyS1) = std::string(1 << 20, '9');
  // 65536 zeros before the 5 make a value far below the smallest float. 0 is also what
  // ConvertSingle gives for such a decimal, as its own table shows.
  At(lines, F::BezelZoom) = "0." + std::string(1 << 16, '0') + "5";
  SettingsRecord expected = DefaultRecord();
  expected.KeyS1 = 0;
  expected.BezelZoom = 0.0f;
  EXPECT_EQ(ParseSettings(Join(lines, "\r\n")), expected);
}

// --- Conversions ----------------------------------------------------------

template <typename T>
struct ConvertCase {
  std::string text;
  // nullopt means the text is refused. That differs from an expected 0, which a caller could not
  // tell from a failure once it is stored in a record.
  std::optional<T> expected;
};

// Escaped so that control bytes do not garble the discovered test names.
template <typename T>
void PrintTo(const ConvertCase<T>& c, std::ostream* os) {
  // GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
  // ConvertCase.
  static constexpr char kHex[] = "0123456789ABCDEF";
  *os << '"';
  for (const char ch : c.text) {
    // Made unsigned first, because a negative char would shift to a negative index into kHex. Byte
    // 0xD9 prints as \xD9: 0xD9 >> 4 is 13, which gives D, and the low half is 9.
    const auto byte = static_cast<unsigned char>(ch);
    // A backslash is escaped too, as \x5C, so that a printed escape cannot be mistaken for
    // characters of the text itself.
    if (byte >= 0x20 && byte < 0x7F && ch != '\\')
      *os << ch;
    else
      *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
  }
  *os << '"';
}

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Inputs no conversion accepts as a number.
const std::vector<std::string> kNotNumbers = {
    "",      " ",     "\t",    "abc",   "1e3",  "1e400", "1E2",   "nan",  "NaN",
    "inf",   "-inf",  "0x10",  "1,000", "1 2",  "- 1",   "+-1",   ".",    "-",
    "+",     "12a",   "1\n",   "\n1",   "1\r",  "1.2.3", "..5",   "5..",  "\x31\x00"s,
    "1_000", "١",     "\v1",   "1\f"};

class ConvertInt32Test : public testing::TestWithParam<ConvertCase<std::int32_t>> {};

TEST_P(ConvertInt32Test, Converts) {
  EXPECT_EQ(ConvertInt32(GetParam().text), GetParam().expected);
}

// The range is checked after rounding: 2147483646.5 goes down to an even number and fits, while
// 2147483647.5 goes up to 2147483648 and is refused. 4294967296 and 18446744073709551617 are 2^32
// and 2^64 + 1, which arithmetic that wraps would read as 0 and 1. The long "000...042" shows that
// leading zeros do not count against the size.
INSTANTIATE_TEST_SUITE_P(
    Table, ConvertInt32Test,
    testing::Values(
        ConvertCase<std::int32_t>{"27", 27}, ConvertCase<std::int32_t>{" 7 ", 7},
        ConvertCase<std::int32_t>{"-1 ", -1}, ConvertCase<std::int32_t>{" 16 ", 16},
        ConvertCase<std::int32_t>{"\t12\t", 12}, ConvertCase<std::int32_t>{"+5", 5},
        ConvertCase<std::int32_t>{"-0", 0}, ConvertCase<std::int32_t>{"007", 7},
        ConvertCase<std::int32_t>{"0000000000000000000000042", 42},
        // Halves go to the even neighbour, others to the nearest.
        ConvertCase<std::int32_t>{"2.5", 2}, ConvertCase<std::int32_t>{"3.5", 4},
        ConvertCase<std::int32_t>{"0.5", 0}, ConvertCase<std::int32_t>{"1.5", 2},
        ConvertCase<std::int32_t>{"-2.5", -2}, ConvertCase<std::int32_t>{"-3.5", -4},
        ConvertCase<std::int32_t>{"2.50000", 2}, ConvertCase<std::int32_t>{"2.500001", 3},
        ConvertCase<std::int32_t>{"2.4999999", 2}, ConvertCase<std::int32_t>{"2.51", 3},
        ConvertCase<std::int32_t>{".6", 1}, ConvertCase<std::int32_t>{".5", 0},
        ConvertCase<std::int32_t>{"5.", 5}, ConvertCase<std::int32_t>{"-.4", 0},
        ConvertCase<std::int32_t>{"9.9", 10},
        // Range edges, with rounding deciding.
        ConvertCase<std::int32_t>{"2147483647", kMax32},
        ConvertCase<std::int32_t>{"-2147483648", kMin32},
        ConvertCase<std::int32_t>{"2147483647.4", kMax32},
        ConvertCase<std::int32_t>{"2147483646.5", 2147483646},
        ConvertCase<std::int32_t>{"-2147483648.5", kMin32},
        ConvertCase<std::int32_t>{"2147483648", std::nullopt},
        ConvertCase<std::int32_t>{"-2147483649", std::nullopt},
        ConvertCase<std::int32_t>{"2147483647.5", std::nullopt},
        ConvertCase<std::int32_t>{"-2147483648.51", std::nullopt},
        ConvertCase<std::int32_t>{"4294967296", std::nullopt},
        ConvertCase<std::int32_t>{"18446744073709551617", std::nullopt},
        ConvertCase<std::int32_t>{"99999999999999999999999999999", std::nullopt}));

std::vector<ConvertCase<std::int32_t>> NotNumberCases() {
  std::vector<ConvertCase<std::int32_t>> cases;
  // The same list also runs through ConvertInt16, ConvertFlag and ConvertSingle below, so an entry
  // added to it must be refused by all four conversions.
  for (const auto& text : kNotNumbers) cases.push_back({text, std::nullopt});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(NotNumbers, ConvertInt32Test, testing::ValuesIn(NotNumberCases()));

TEST(ConvertInt16, Range) {
  // 65536 and 2147483647 fit 32 bits but not 16; cut to their low 16 bits they would come out as 0
  // and -1, so the range has to be tested before narrowing.
  const std::vector<ConvertCase<std::int16_t>> cases = {
      {"32767", 32767},       {"-32768", -32768},     {"32767.4", 32767},
      {"32766.5", 32766},     {" 50 ", 50},           {"3.5", 4},
      {"32768", std::nullopt}, {"-32769", std::nullopt}, {"32767.5", std::nullopt},
      {"65536", std::nullopt}, {"2147483647", std::nullopt}, {"", std::nullopt},
      {"1e2", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ConvertInt16(c.text), c.expected) << '"' << c.text << '"';
  for (const auto& t : kNotNumbers) EXPECT_EQ(ConvertInt16(t), std::nullopt) << '"' << t << '"';
}

TEST(ConvertFlag, WordsAndNumbers) {
  // Words match whole and in any case. Numbers are compared with zero without rounding, so "0.4"
  // is true although ConvertInt32 would round it to 0, and the long row of nines is true although
  // it fits no 32-bit integer.
  const std::vector<ConvertCase<bool>> cases = {
      {"True", true},   {"False", false}, {"TRUE", true},     {"false", false},
      {"tRuE", true},   {" True ", true}, {"\tFalse", false}, {"1", true},
      {"0", false},     {"-1", true},     {" 0 ", false},     {"2.5", true},
      {"0.4", true},    {"0.0", false},   {"-0", false},      {".0", false},
      {"99999999999999999999999", true},  {" 7 ", true},      {"Yes", std::nullopt},
      {"T", std::nullopt}, {"Truex", std::nullopt}, {"Tru e", std::nullopt},
      {"On", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ConvertFlag(c.text), c.expected) << '"' << c.text << '"';
  for (const auto& t : kNotNumbers) EXPECT_EQ(ConvertFlag(t), std::nullopt) << '"' << t << '"';
}

TEST(ConvertSingle, PlainDecimals) {
  // The two ends of the range differ: 1 with 39 zeros exceeds the largest float and is refused,
  // while a decimal with 60 zeros after the point is accepted and becomes 0. The 39-digit entry is
  // the largest float written out in full, so the limit itself still converts.
  const std::vector<ConvertCase<float>> cases = {
      {".5", 0.5f},   {"1", 1.0f},    {"-2.25", -2.25f}, {"+3", 3.0f},
      {" 1.5 ", 1.5f}, {"5.", 5.0f},  {"0", 0.0f},       {"0.1", 0.1f},
      {"007.25", 7.25f},
      {"340282346638528859811704183484516925440", std::numeric_limits<float>::max()},
      {"1" + std::string(39, '0'), std::nullopt},
      {"-1" + std::string(39, '0'), std::nullopt},
      {"0." + std::string(60, '0') + "1", 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(ConvertSingle(c.text), c.expected) << '"' << c.text << '"';
  for (const auto& t : kNotNumbers) EXPECT_EQ(ConvertSingle(t), std::nullopt) << '"' << t << '"';
}

// --- Line forms -----------------------------------------------------------

TEST(Lines, Forms) {
  // A number's first place is for its sign, a blank when it is not negative, and one more blank
  // follows the digits. Text gets no padding, so a leading blank in it is its own.
  EXPECT_EQ(NumberLine(7), " 7 \r\n");
  EXPECT_EQ(NumberLine(0), " 0 \r\n");
  EXPECT_EQ(NumberLine(-1), "-1 \r\n");
  EXPECT_EQ(NumberLine(kMax32), " 2147483647 \r\n");
  EXPECT_EQ(NumberLine(kMin32), "-2147483648 \r\n");
  EXPECT_EQ(FlagLine(true), "True\r\n");
  EXPECT_EQ(FlagLine(false), "False\r\n");
  EXPECT_EQ(TextLine(" 100"), " 100\r\n");
  EXPECT_EQ(TextLine(""), "\r\n");
}

TEST(Lines, NumberAndFlagLinesReadBack) {
  for (const std::int32_t n : {0, 1, -1, 16, 27, kMax32, kMin32}) {
    const std::string line = NumberLine(n);
    // Only the CR LF is cut, since the conversions refuse text such as "1\r". The blank after the
    // digits stays and has to be accepted.
    const std::string text = line.substr(0, line.size() - 2);
    EXPECT_EQ(ConvertInt32(text), n);
    EXPECT_EQ(ConvertFlag(text), n != 0);
  }
  for (const bool b : {true, false}) {
    const std::string line = FlagLine(b);
    EXPECT_EQ(ConvertFlag(line.substr(0, line.size() - 2)), b);
  }
}

// --- Checking the file before it is used -----------------------------------

// A good file that differs from the editor's defaults on every line, so a
// field taken from the fallback can be told from one read from the file.
std::vector<std::string> OtherLines() {
  return {"65",  "66",   "68",   "69",   "70",   "71",   "72",   "73",   "74",   "75",   "76",
          "77",  "True", " 8 ",  " 9 ",  " 10 ", " 11 ", " 12 ", " 13 ", " 14 ", " 15 ", "True",
          " 2 ", "True", "50",   "90",   "True", "0.5",  "60",   "True", " 4 ",  "True"};
}

// The record of a file whose lines in `from_other` come from OtherLines()
// and the rest from the defaults: what the check must give when exactly
// those lines are taken from the fallback.
SettingsRecord Mixed(const std::vector<int>& from_other) {
  auto lines = DefaultLines();
  const auto other = OtherLines();
  // Relies on FieldOfLine and LineOf undoing each other. The record comes out of ParseSettings
  // rather than being filled in by hand, so the expected values carry the reader's own
  // conversions. A line number past 32 throws here, as OtherLines() ends there.
  for (int line : from_other) At(lines, FieldOfLine(line)) = other.at(static_cast<std::size_t>(line - 1));
  return ParseSettings(Join(lines, "\r\n"));
}

// Keeps the order and any repeats, so comparing with a list also pins that problems come in file
// order and once per line.
std::vector<int> ProblemLines(const CheckedSettings& c) {
  std::vector<int> lines;
  for (const auto& p : c.problems) lines.push_back(p.line);
  return lines;
}

TEST(SettingsCheck, GoodFilesReadExactlyAsTheReaderReadsThem) {
  const auto lines = DefaultLines();
  std::string unterminated = Join(lines, "\r\n");
  unterminated.resize(unterminated.size() - 2);
  std::string mixed;
  // Needs no care for empty lines, unlike the test with LF alone: a CR before an empty line is
  // followed by CR or CR LF, and neither can merge with it.
  for (std::size_t i = 0; i < lines.size(); ++i) mixed += lines[i] + (i % 2 ? "\r" : "\r\n");
  const std::vector<std::pair<const char*, std::string>> files = {
      {"CR LF", Join(lines, "\r\n")},
      {"CR alone", Join(lines, "\r")},
      {"mixed CR and CR LF", mixed},
      {"last line unterminated", unterminated},
      {"lines after 32", Join(lines, "\r\n") + "junk\r\n\x01\x02\r\n"},
      {"every line different", Join(OtherLines(), "\r\n")},
  };
  // Mixed({}) is the defaults alone, so for the file that differs on every line, any field taken
  // from the fallback would show.
  const SettingsRecord fallback = Mixed({});
  for (const auto& [name, bytes] : files) {
    const CheckedSettings c = CheckSettings(bytes, fallback);
    EXPECT_TRUE(c.problems.empty()) << name << ": " << DescribeProblems(c.problems, 3);
    EXPECT_EQ(c.record, ParseSettings(bytes)) << name;
  }
}

TEST(SettingsCheck, AFileCutShortAtAnyLineTakesTheMissingFieldsFromTheFallback) {
  const auto lines = DefaultLines();
  const SettingsRecord fallback = ParseSettings(Join(OtherLines(), "\r\n"));
  for (std::size_t kept = 0; kept < static_cast<std::size_t>(kRequiredSettingsLines); ++kept) {
    SCOPED_TRACE("lines kept: " + std::to_string(kept));
    const std::vector<std::string> cut(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(kept));
    const CheckedSettings c = CheckSettings(Join(cut, "\r\n"), fallback);
    std::vector<int> missing;
    for (int line = static_cast<int>(kept) + 1; line <= kRequiredSettingsLines; ++line) missing.push_back(line);
    EXPECT_EQ(ProblemLines(c), missing);
    // A missing line has no found text at all, whereas an empty line that is present is reported
    // with "".
    for (const auto& p : c.problems) EXPECT_EQ(p.found, std::nullopt) << p.line;
    SettingsRecord expected = Mixed(missing);
    // Lines after 32 missing are their defaults, but Lockdown's is off.
    if (kept > 0) expected.Lockdown = false;
    EXPECT_EQ(c.record, expected);
  }
}

TEST(SettingsCheck, EachLineRefusesWhatItsFieldCannotUse) {
  struct Case {
    SettingsField field;
    std::string text;
    bool good;
  };
  struct Text {
    std::string text;
    bool good;
  };
  std::vector<Case> cases;
  // Pairs one field with each text of a list and appends the pairs to `cases`, so that fields of
  // the same kind can share a list.
  auto each = [&](SettingsField field, const std::vector<Text>& texts) {
    for (const Text& t : texts) cases.push_back({field, t.text, t.good});
  };
  // The range is applied to the converted number, so "27.4" passes as 27.
  const std::vector<Text> keys = {{"0", true},   {"255", true}, {" 27 ", true}, {"27.4", true}, {"256", false},
                                  {"-1", false}, {"A", false},  {"", false},    {"1e2", false},
                                  {std::string(1 << 16, '9'), false}};
  // Counts on the key fields filling consecutive lines from KeyS1 to KeyExit2; a field of another
  // kind put between them would be tested against the wrong texts. The loop over the joystick
  // buttons below counts on the same.
  for (int line = LineOf(F::KeyS1); line <= LineOf(F::KeyExit2); ++line) each(FieldOfLine(line), keys);
  for (const SettingsField flag : {F::ExitKeysAnd, F::JoyForcePoll, F::Fullscreen, F::FreePlay, F::Cocktail})
    each(flag, {{"true", true}, {"1", true}, {" False ", true}, {"Yes", false}, {"", false}});
  const std::vector<Text> buttons = {{"-1 ", true}, {" 16 ", true}, {"31", true}, {"32", false},
                                     {"-2 ", false}, {"x", false},   {"", false}};
  for (int line = LineOf(F::JoyS1); line <= LineOf(F::JoyExit2); ++line) each(FieldOfLine(line), buttons);
  // Each text is good here, since this field is stored as written and anything but "True" means
  // not set.
  each(F::ExitButtonsAnd, {{"True", true}, {"", true}, {"anything", true}, {"True ", true}});
  each(F::JoyId, {{" 0 ", true}, {" 16 ", true}, {" 17 ", false}, {"-1 ", false}, {"None", false},
                  {"\xEF\xBB\xBF 1 ", false}});
  // Zoom is judged by its characters, not converted: a leading blank, a sign or a quote is
  // refused, and "00100" fails although "0100" passes. "100\t" is good because the blank at the
  // end is gone before the check.
  each(F::Zoom, {{"33", true},        {"1000", true},          {"1", true},
                 {" 100", false},     {"", false},             {"0", false},
                 {"1001", false},     {"0100", true},          {"00100", false},
                 {"100 -fullscreen", false},                   {"100\"", false},
                 {"-50", false},      {std::string(100000, '1'), false},
                 {"100\t", true}});
  each(F::Rotation, {{"0", true}, {"270", true}, {"45", true}, {"359", true}, {"360", false}, {"", false},
                     {" 90", false}, {"90 ", true}, {"+90", false}});
  // Neither BezelZoom nor ResizeDelay is ever refused in these cases: an unusable zoom becomes 1,
  // and a delay that does not convert stays at the reader's 0.
  each(F::BezelZoom, {{"1,5", true}, {"", true}, {"junk", true}});
  each(F::ResizeDelay, {{"abc", true}, {"", true}});
  each(F::ExtraLives, {{" 2 ", true}, {" 5 ", true}, {" 1 ", false}, {" 6 ", false}, {"", false}, {"three", false}});

  const SettingsRecord fallback = ParseSettings(Join(OtherLines(), "\r\n"));
  for (const Case& c : cases) {
    auto lines = DefaultLines();
    At(lines, c.field) = c.text;
    const std::string bytes = Join(lines, "\r\n");
    const CheckedSettings checked = CheckSettings(bytes, fallback);
    // Cut to 20 characters, because some texts are up to 100000 long and would flood a failure
    // message.
    const std::string what = std::string(NameOf(c.field)) + " \"" + c.text.substr(0, 20) + "\"";
    if (c.good) {
      EXPECT_TRUE(checked.problems.empty()) << what;
      SettingsRecord read = ParseSettings(bytes);
      // The one place where a good file's checked record may differ from the reader's: "1,5" reads
      // as 0 and is checked as 1. The fallback holds 0.5 here, so the 1 cannot have come from it.
      if (!(read.BezelZoom > 0)) read.BezelZoom = 1.0f;
      EXPECT_EQ(checked.record, read) << what;
    } else {
      // ASSERT rather than EXPECT, because problems[0] is read below and the list must not be
      // empty then.
      ASSERT_EQ(ProblemLines(checked), std::vector<int>{LineOf(c.field)}) << what;
      // As the reader sees the line: without the blanks at its end.
      std::string found = c.text;
      while (!found.empty() && (found.back() == ' ' || found.back() == '\t')) found.pop_back();
      EXPECT_EQ(checked.problems[0].found, found) << what;
      EXPECT_EQ(checked.record, Mixed({LineOf(c.field)})) << what;
    }
  }
}

TEST(SettingsCheck, EmptyFilesAreRefusedAsTheReaderSeesThem) {
  const SettingsRecord fallback = DefaultSettings();
  // A byte-order mark alone holds no line, so it must give the same answer as no bytes at all.
  for (const std::string bytes : {"", "\xEF\xBB\xBF"}) {
    const CheckedSettings empty = CheckSettings(bytes, fallback);
    EXPECT_EQ(empty.problems.size(), static_cast<std::size_t>(kRequiredSettingsLines));
    EXPECT_EQ(empty.record, fallback);
    // There are 32 problems, one for each line, but a run of missing lines is told in a single
    // sentence.
    EXPECT_EQ(DescribeProblems(empty.problems, 5),
              "lines 1 to 32, KeyS1 to Cocktail, are missing: the file is empty");
  }
}

TEST(SettingsCheck, ProblemsReadAsSentencesNamingLineFieldExpectedAndFound) {
  auto lines = DefaultLines();
  At(lines, F::KeyJ) = "Space";
  At(lines, F::Zoom) = "1\x01\xE9";
  lines.resize(29);
  const CheckedSettings c = CheckSettings(Join(lines, "\r\n"), DefaultSettings());
  EXPECT_EQ(DescribeProblems(c.problems, 5),
            "line 5, KeyJ (Jump key): expected a key code from 0 to 255 (0: no key), found \"Space\"\n"
            "line 25, Zoom (zoom level): expected a zoom in percent from 1 to 1000 in digits alone, such as 100, "
            "found \"1\\x01\\xE9\"\n"
            "lines 30 to 32, FreePlay to Cocktail, are missing: the file ends after line 29");
  // The limit counts sentences, not problems: after the first, two sentences are left although
  // they cover four more problems.
  EXPECT_EQ(DescribeProblems(c.problems, 1),
            "line 5, KeyJ (Jump key): expected a key code from 0 to 255 (0: no key), found \"Space\"\n... and 2 more");
  lines.resize(31);
  const std::string last = DescribeProblems(CheckSettings(Join(lines, "\r\n"), DefaultSettings()).problems, 5);
  EXPECT_NE(last.find("line 32, Cocktail (cocktail mode) is missing: the file ends after line 31"), std::string::npos)
      << last;
  // A long text is cut for the message.
  const SettingsProblem long_text{1, "KeyS1", "Start 1 key", "x", std::string(100, 'A')};
  EXPECT_EQ(long_text.Text(), "line 1, KeyS1 (Start 1 key): expected x, found \"" + std::string(24, 'A') + "...\"");
}

// What UTF-16 cannot say in the cfg's own characters, or a UTF-16 file that
// cannot be whole, is named; without its mark, UTF-16 is not guessed at.
TEST(SettingsCheck, Utf16ThatTheReaderCannotTakeIsNamed) {
  const std::string lines = Join(DefaultLines(), "\r\n");
  const std::u16string wide = Wide(lines);
  const std::u16string up_to_restart = [] {
    auto all = DefaultLines();
    all.resize(static_cast<std::size_t>(LineOf(F::RestartGame)));
    return Wide(Join(all, "\r\n"));
  }();
  auto with_line_5 = [&](std::u16string text) {
    auto all = DefaultLines();
    At(all, F::KeyJ) = "@";
    std::u16string out = Wide(Join(all, "\r\n"));
    out.replace(out.find(u'@'), 1, text);
    return out;
  };
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> lines;  // the problems' lines, 0 for the whole file
    std::string first;       // the first problem's sentence holds this
  } cases[] = {
      {"an odd number of bytes, little end", Utf16(wide, true) + "\x31", {0}, "has an odd number of bytes"},
      // A file that ends with RestartGame's line, cut in the middle of its "False".
      {"an odd number of bytes, big end", Utf16(up_to_restart, false).substr(0, 2 + up_to_restart.size() * 2 - 7),
       {0, LineOf(F::RestartGame)}, "has an odd number of bytes"},
      {"a letter outside ASCII", Utf16(with_line_5(u"3\u00E9"), true), {5}, "found \"3\\xC3\\xA9\""},
      {"a character beyond 16 bits", Utf16(with_line_5(u"\U0001F600"), false), {5}, "found \"\\xF0\\x9F\\x98\\x80\""},
      {"half a surrogate pair", Utf16(with_line_5(std::u16string(1, char16_t{0xD83D})), true), {5},
       "found \"\\xEF\\xBF\\xBD\""},
      {"no byte-order mark", Utf16(wide, true, false), {}, "line 1, KeyS1 (Start 1 key): expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckedSettings checked = CheckSettings(c.bytes, DefaultSettings());
    std::vector<int> got;
    for (const SettingsProblem& p : checked.problems) got.push_back(p.line);
    // An empty list marks the case whose exact lines are not pinned; it must merely give at least
    // 16 problems.
    if (!c.lines.empty()) EXPECT_EQ(got, c.lines);
    else EXPECT_GE(got.size(), 16u) << "every other byte a NUL";
    const std::string described = DescribeProblems(checked.problems, 3);
    // Sentences are separated by line feeds, so this searches the first one alone. With a single
    // sentence find() gives npos and substr keeps the whole text.
    EXPECT_NE(described.substr(0, described.find('\n')).find(c.first), std::string::npos) << described;
  }
}

TEST(SettingsCheck, BezelZoomThatCannotBeUsedIsOne) {
  const std::vector<std::pair<std::string, float>> cases = {
      {"1", 1.0f},  {".5", 0.5f},  {" 2.25 ", 2.25f}, {"0.00001", 0.00001f}, {"1,5", 1.0f}, {"150%", 1.0f},
      {"", 1.0f},   {"0", 1.0f},   {"0.0", 1.0f},     {"-1", 1.0f},          {"1E-05", 1.0f},
      {"1" + std::string(40, '0'), 1.0f}, {"0." + std::string(60, '0') + "1", 1.0f}};
  // Anything not above zero after conversion becomes 1 without a problem being reported. "1,5",
  // "150%" and "1E-05" do not convert, 1 with 40 zeros is too large for a float, and the decimal
  // with 60 zeros converts to 0. "0.00001" is tiny but positive, so it is kept.
  for (const auto& [text, zoom] : cases) {
    auto lines = DefaultLines();
    At(lines, F::BezelZoom) = text;
    const CheckedSettings c = CheckSettings(Join(lines, "\r\n"), DefaultSettings());
    EXPECT_TRUE(c.problems.empty()) << '"' << text << '"';
    EXPECT_EQ(c.record.BezelZoom, zoom) << '"' << text << '"';
  }
}

// --- The log's settings line ------------------------------------------------

TEST(SettingsSummary, NamesEveryFieldInFileOrderWithItsValue) {
  SettingsRecord r = DefaultSettings();
  r.ResizeDelay = 75;
  r.Zoom = "";
  const std::string summary = SettingsSummary(r);
  // rfind with position 0 can match at the very start alone, which makes this a test of the
  // prefix.
  EXPECT_EQ(summary.rfind("settings: KeyS1 49, KeyS2 50, ", 0), 0u) << summary;
  std::size_t at = 0;
  for (const SettingsField field : kSettingsFields) {
    // Each search starts where the previous name was found, so a field printed out of file order
    // is not found. The blank after the name keeps it from matching a longer name that merely
    // begins with it.
    const std::size_t found = summary.find(std::string(NameOf(field)) + " ", at);
    ASSERT_NE(found, std::string::npos) << NameOf(field) << " after " << summary.substr(0, at);
    at = found;
  }
  // The comma closes each value, so "ExtraLives 2," does not match a longer number such as 25.
  // Text fields are quoted, which keeps an empty Zoom visible.
  for (const char* part : {"JoyC2 -1,", "ExitButtonsAnd False,", "Zoom \"\",", "Rotation \"0\",", "BezelZoom 1,",
                           "ResizeDelay 75,", "ExtraLives 2,"})
    EXPECT_NE(summary.find(part), std::string::npos) << part << " in " << summary;
  // An ExitButtonsAnd that was never read is printed as none, which keeps it apart from False.
  EXPECT_NE(SettingsSummary(SettingsRecord{}).find("ExitButtonsAnd none,"), std::string::npos);
}

}  // namespace
}  // namespace qova
