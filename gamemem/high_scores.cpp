#include "gamemem/high_scores.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "gamemem/game_map.h"
#include "gamemem/little_endian.h"
#include "settings/settings.h"  // the number line " 12000 ", and the lines of a text file

namespace qova {

namespace {

constexpr std::size_t kLineCount = 7;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole decimal number with an optional sign and surrounding blanks,
// within T's range; anything else (the empty text included) fails.
template <class T>
std::optional<T> ParseWhole(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, magnitude);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (magnitude > limit + (negative ? 1 : 0)) return std::nullopt;
  const auto value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return static_cast<T>(value);
}

bool IsPrintable(std::string_view text) {
  for (const char c : text)
    if (c < ' ' || c > '~') return false;
  return true;
}

template <class T>
std::string NotANumber(int line) {
  return "line " + std::to_string(line) + " is not a whole number from " +
         std::to_string(std::numeric_limits<T>::min()) + " to " + std::to_string(std::numeric_limits<T>::max());
}

}  // namespace

std::optional<HighScoreTable> ReadScoreFile(std::string_view bytes, std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<HighScoreTable> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // A text's blanks are the game's own and read back as saved; the number
  // lines take blanks around them.
  const std::vector<std::string_view> lines = TextFileLines(bytes, true);
  if (lines.size() != kLineCount)
    return fail("it has " + std::to_string(lines.size()) + " lines, not " + std::to_string(kLineCount));
  HighScoreTable scores;
  const auto high_score = ParseWhole<std::int32_t>(lines[0]);
  if (!high_score) return fail(NotANumber<std::int32_t>(1));
  scores.high_score = *high_score;
  for (std::size_t i = 0; i < scores.texts.size(); ++i) {
    const std::string_view text = lines[i + 1];
    if (!IsPrintable(text)) return fail("line " + std::to_string(i + 2) + " holds bytes that are not printable text");
    scores.texts[i] = std::string(text);
  }
  const auto credits = ParseWhole<std::int16_t>(lines[6]);
  if (!credits) return fail(NotANumber<std::int16_t>(7));
  scores.credits = *credits;
  return scores;
}

LoadResult LoadHighScores(FilePort& files, MemoryManager* game_mem, const std::string& program_folder,
                          std::string* why) {
  if (!game_mem) return LoadResult::kNoGameMemory;
  FileRead read = files.Read(program_folder + "\\hiscore.dat");
  if (read.status == ReadStatus::kInUse || read.status == ReadStatus::kUnreadable) {
    if (why) *why = read.reason;
    return LoadResult::kUnreadable;
  }
  const std::optional<std::string> bytes =
      read.status == ReadStatus::kRead ? std::optional<std::string>(std::move(read.bytes)) : std::nullopt;
  if (!bytes) {
    // No table to carry over: the top score and the credits start at 0.
    game_mem->writeLong(cells::HighScore.address, 0);
    game_mem->writeInteger(cells::Credits.address, 0);
    return LoadResult::kNoFile;
  }

  std::string reason;
  const std::optional<HighScoreTable> scores = ReadScoreFile(*bytes, &reason);
  if (!scores) {
    // The game keeps its own table, and the orderly end saves it over the
    // file; what was there is kept aside, byte for byte.
    Failure failure;
    if (!files.WriteAtomic(program_folder + kHighScoreSetAside, *bytes, &failure))
      reason += "; it could not be kept as HIScore.bad: " + failure.Text();
    if (why) *why = reason;
    return LoadResult::kNotATable;
  }

  game_mem->writeLong(cells::HighScore.address, scores->high_score);
  for (std::size_t i = 0; i < scores->texts.size(); ++i) {
    // A slot holds 15 characters; a longer line must not run over into the
    // next slot or past the table. An empty line leaves the slot as it is.
    game_mem->WriteString(cells::HighScoreText[i].address,
                          std::string_view(scores->texts[i]).substr(0, cells::kTextLength));
  }
  game_mem->writeInteger(cells::Credits.address, scores->credits);
  return LoadResult::kLoaded;
}

std::optional<HighScoreTable> TableFrom(std::span<const unsigned char> bytes, std::uint32_t first,
                                        bool with_credits) {
  if (first > kTableFirst || first + bytes.size() < (with_credits ? kTableEnd : kTableEndWithoutCredits))
    return std::nullopt;
  auto at = [&](std::uint32_t address) { return bytes.data() + (address - first); };
  HighScoreTable t;
  t.high_score = static_cast<std::int32_t>(FromLittleEndian(at(cells::HighScore.address), 4));
  for (std::size_t i = 0; i < t.texts.size(); ++i) {
    const auto* text = reinterpret_cast<const char*>(at(cells::HighScoreText[i].address));
    const std::string_view slot(text, static_cast<std::size_t>(cells::kTextLength));
    t.texts[i] = std::string(slot.substr(0, slot.find('\0')));
  }
  if (with_credits)
    t.credits = static_cast<std::int16_t>(static_cast<std::uint16_t>(FromLittleEndian(at(cells::Credits.address), 2)));
  return t;
}

std::optional<HighScoreTable> ReadTable(MemoryManager& game_mem, bool with_credits) {
  std::vector<unsigned char> bytes((with_credits ? kTableEnd : kTableEndWithoutCredits) - kTableFirst);
  if (!game_mem.readBlock(kTableFirst, bytes.data(), bytes.size())) return std::nullopt;
  return TableFrom(bytes, kTableFirst, with_credits);
}

bool PutTable(MemoryManager& game_mem, const HighScoreTable& table, bool with_credits) {
  std::vector<unsigned char> bytes((with_credits ? kTableEnd : kTableEndWithoutCredits) - kTableFirst);
  // The table's span as the game holds it now, so that the bytes between
  // the cells stay as they are; then the table over it, in one write.
  if (!game_mem.readBlock(kTableFirst, bytes.data(), bytes.size())) return false;
  auto at = [&](std::uint32_t address) { return bytes.data() + (address - kTableFirst); };
  for (std::size_t i = 0; i < table.texts.size(); ++i) {
    unsigned char* slot = at(cells::HighScoreText[i].address);
    std::fill_n(slot, cells::kTextLength, 0);
    const std::string_view text = std::string_view(table.texts[i]).substr(0, cells::kTextLength);
    std::copy(text.begin(), text.end(), slot);
  }
  const auto top = ToLittleEndian<4>(static_cast<std::uint32_t>(table.high_score));
  std::copy(top.begin(), top.end(), at(cells::HighScore.address));
  if (with_credits) {
    const auto credits = ToLittleEndian<2>(static_cast<std::uint16_t>(table.credits));
    std::copy(credits.begin(), credits.end(), at(cells::Credits.address));
  }
  game_mem.WritePtr(kTableFirst, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  // WritePtr tells nothing: the read back does.
  const std::optional<HighScoreTable> back = ReadTable(game_mem, with_credits);
  return back && back->high_score == table.high_score && (!with_credits || back->credits == table.credits);
}

std::string TableFile(const HighScoreTable& table, bool free_play) {
  std::string content = NumberLine(table.high_score);
  for (const std::string& text : table.texts) content += TextLine(text);
  content += NumberLine(free_play ? 0 : table.credits);
  return content;
}

SaveResult WriteTable(FilePort& files, const std::string& program_folder, const HighScoreTable& table,
                      bool free_play, Failure* failure) {
  const std::string path = program_folder + kHighScoreFile;
  const std::string content = TableFile(table, free_play);
  const std::optional<std::string> previous = files.ReadAll(path);
  if (previous && *previous == content) return SaveResult::kSaved;
  // The table it replaces stays at hand; a backup that cannot be written
  // must not cost the new table. A file that is no table was set aside at
  // the start; should that have failed, it is tried once more now.
  if (previous && ReadScoreFile(*previous)) {
    files.WriteAtomic(program_folder + kHighScoreBackup, *previous, nullptr);
  } else if (previous && files.ReadAll(program_folder + kHighScoreSetAside) != previous) {
    files.WriteAtomic(program_folder + kHighScoreSetAside, *previous, nullptr);
  }
  if (!files.WriteAtomic(path, content, failure)) return SaveResult::kWriteFailed;
  return SaveResult::kSaved;
}

SaveResult SaveHighScores(FilePort& files, MemoryManager* game_mem, const std::string& program_folder,
                          bool free_play, Failure* failure) {
  if (!game_mem || !game_mem->HasProcess()) return SaveResult::kNoGameMemory;
  // A table of zeros or a half-read table must never replace the real one.
  const std::optional<HighScoreTable> table = ReadTable(*game_mem, !free_play);
  if (!table) return SaveResult::kMemoryUnreadable;
  return WriteTable(files, program_folder, *table, free_play, failure);
}

}  // namespace qova
