// Every address in the game's process that qova touches, and the one patch
// made to a copy of the game's executable. These constants serve one build
// of the game; nothing checks at run time that the running game is that build.
// No other file may spell out a game address.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qova {

enum class CellType {
  kByte,     // 8-bit unsigned
  kInteger,  // 16-bit signed
  kLong,     // 32-bit signed
  kSingle,   // IEEE-754 binary32
  kText,     // single-byte characters, read as a fixed-length slot
};

struct Cell {
  std::string_view name;
  std::uint32_t address;
  CellType type;
};

namespace cells {

// A text slot is read as this many bytes and cut at the first NUL.
inline constexpr std::int32_t kTextLength = 15;

inline constexpr Cell InputBits{"InputBits", 0x41DB00, CellType::kInteger};
inline constexpr Cell HighScore{"HighScore", 0x424244, CellType::kLong};
inline constexpr Cell Player1Score{"Player1Score", 0x421800, CellType::kLong};
inline constexpr Cell Player2Score{"Player2Score", 0x422724, CellType::kLong};
inline constexpr Cell Credits{"Credits", 0x42428C, CellType::kInteger};
inline constexpr Cell ActivePlayer{"ActivePlayer", 0x41A244, CellType::kByte};
inline constexpr Cell ScreenRotation{"ScreenRotation", 0x4201BD, CellType::kByte};
inline constexpr Cell DisplayScale{"DisplayScale", 0x418034, CellType::kSingle};
inline constexpr Cell LivesSetting{"LivesSetting", 0x4077E8, CellType::kInteger};

// Five high-score texts, 20 bytes apart, first slot first.
inline constexpr std::uint32_t kHighScoreTextBase = 0x42276C;
inline constexpr std::uint32_t kHighScoreTextStride = 20;
inline constexpr std::array<Cell, 5> HighScoreText{{
    {"HighScoreText1", kHighScoreTextBase + 0 * kHighScoreTextStride, CellType::kText},
    {"HighScoreText2", kHighScoreTextBase + 1 * kHighScoreTextStride, CellType::kText},
    {"HighScoreText3", kHighScoreTextBase + 2 * kHighScoreTextStride, CellType::kText},
    {"HighScoreText4", kHighScoreTextBase + 3 * kHighScoreTextStride, CellType::kText},
    {"HighScoreText5", kHighScoreTextBase + 4 * kHighScoreTextStride, CellType::kText},
}};

// The whole table, for checks that span every cell.
inline constexpr std::array<Cell, 14> kAll{{
    InputBits, HighScore, Player1Score, Player2Score, Credits, ActivePlayer, ScreenRotation,
    HighScoreText[0], HighScoreText[1], HighScoreText[2], HighScoreText[3], HighScoreText[4],
    DisplayScale, LivesSetting,
}};

}  // namespace cells

// Bytes a cell occupies in the game's memory (a text slot: its read length).
constexpr std::size_t CellWidth(CellType type) {
  switch (type) {
    case CellType::kByte: return 1;
    case CellType::kInteger: return 2;
    case CellType::kLong: return 4;
    case CellType::kSingle: return 4;
    case CellType::kText: return static_cast<std::size_t>(cells::kTextLength);
  }
  return 0;
}

// The free-play copy of the game's executable carries this text at this
// 0-based file offset; the game's own executable is never changed.
namespace free_play_patch {
inline constexpr std::size_t kOffset = 87404;
inline constexpr std::string_view kText = "FREE  PLAY  ";
}  // namespace free_play_patch

// A typo in an address must not make two cells share bytes.
namespace detail {
constexpr bool CellsOverlap() {
  for (std::size_t i = 0; i < cells::kAll.size(); ++i)
    for (std::size_t j = i + 1; j < cells::kAll.size(); ++j) {
      const Cell& a = cells::kAll[i];
      const Cell& b = cells::kAll[j];
      if (a.address < b.address + CellWidth(b.type) && b.address < a.address + CellWidth(a.type)) return true;
    }
  return false;
}
}  // namespace detail
static_assert(!detail::CellsOverlap(), "game memory cells overlap");

}  // namespace qova
