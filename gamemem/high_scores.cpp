#include "gamemem/high_scores.h"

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
#include "settings/settings.h"  // the number line: " 12000 ", "-5 "

namespace qova {

namespace {

constexpr std::size_t kLineCount = 7;

// A line ends at CR or CR LF; a LF alone is part of the text. A last line
// without terminator still counts.
std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size() && lines.size() < kLineCount; ++i) {
    if (bytes[i] != '\r') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size() && lines.size() < kLineCount) lines.emplace_back(bytes.substr(start));
  return lines;
}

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

// The holding value: nothing read yet converts to 0 / the empty text, while
// an empty line read from the file fails to convert as a number.
template <class T>
std::optional<T> HoldingNumber(const std::optional<std::string>& holding) {
  if (!holding) return T{0};
  return ParseWhole<T>(*holding);
}

}  // namespace

LoadResult LoadHighScores(FilePort& files, MemoryManager* game_mem, const std::string& program_folder) {
  if (!game_mem) return LoadResult::kNoGameMemory;
  const std::optional<std::string> bytes = files.ReadAll(program_folder + "\\hiscore.dat");
  const std::vector<std::string> lines = bytes ? SplitLines(*bytes) : std::vector<std::string>{};

  // A line that cannot be read keeps the previous line's value, so short
  // files repeat their last line into the missing fields.
  std::optional<std::string> holding;
  auto next_line = [&, index = std::size_t{0}]() mutable {
    if (index < lines.size()) holding = lines[index];
    ++index;
  };

  next_line();
  if (auto score = HoldingNumber<std::int32_t>(holding)) game_mem->writeLong(cells::HighScore.address, *score);
  for (const Cell& slot : cells::HighScoreText) {
    next_line();
    // A slot holds 15 characters; a longer line in a damaged file must not
    // run over into the next slot or past the table.
    if (holding) game_mem->WriteString(slot.address, std::string_view(*holding).substr(0, cells::kTextLength));
  }
  next_line();
  if (auto credits = HoldingNumber<std::int16_t>(holding)) game_mem->writeInteger(cells::Credits.address, *credits);

  return bytes ? LoadResult::kLoaded : LoadResult::kNoFile;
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

std::string TableFile(const HighScoreTable& table, bool free_play) {
  std::string content = NumberLine(table.high_score);
  for (const std::string& text : table.texts) content += TextLine(text);
  content += NumberLine(free_play ? 0 : table.credits);
  return content;
}

namespace {

// Whether the bytes of an existing HIScore.dat are a table worth keeping:
// seven lines with a number first and last.
bool IsTableFile(const std::string& bytes) {
  const std::vector<std::string> lines = SplitLines(bytes);
  return lines.size() == kLineCount && ParseWhole<std::int32_t>(lines.front()) &&
         ParseWhole<std::int16_t>(lines.back());
}

}  // namespace

SaveResult WriteTable(FilePort& files, const std::string& program_folder, const HighScoreTable& table,
                      bool free_play, Failure* failure) {
  const std::string path = program_folder + kHighScoreFile;
  const std::string content = TableFile(table, free_play);
  const std::optional<std::string> previous = files.ReadAll(path);
  if (previous && *previous == content) return SaveResult::kSaved;
  // The table it replaces stays at hand; a backup that cannot be written
  // must not cost the new table.
  if (previous && IsTableFile(*previous)) files.WriteAtomic(program_folder + kHighScoreBackup, *previous, nullptr);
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
