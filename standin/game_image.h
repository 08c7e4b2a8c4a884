// The stand-in's data section as one object: every game cell at its fixed
// address, the banner at the address its file offset maps to, then the probe
// block. The link puts the section at 0x401000, so offsets in this struct are
// addresses minus that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "probe.h"

namespace standin {

// The initial values are the game's state at start-up.
// Each pad is derived from the two addresses around it, so one wrong number
// cannot silently shift the cells after it; the asserts below catch any
// padding the compiler adds on its own.
struct GameCells {
  std::uint8_t pad0[cell::kLivesSetting - kDataStart]{};
  std::int16_t lives_setting = 3;
  std::uint8_t pad1[kBannerAddress - cell::kLivesSetting - 2]{};
  char banner[16] = "BRAMBLETON  "; // 12 patchable bytes, then NULs that stay
  std::uint8_t pad2[cell::kDisplayScale - kBannerAddress - 16]{};
  float display_scale = 1.0f;
  std::uint8_t pad3[cell::kActivePlayer - cell::kDisplayScale - 4]{};
  std::uint8_t active_player = 0;
  std::uint8_t pad4[cell::kInputBits - cell::kActivePlayer - 1]{};
  std::int16_t input_bits = 0;
  std::uint8_t pad5[cell::kScreenRotation - cell::kInputBits - 2]{};
  std::uint8_t screen_rotation = 0;
  std::uint8_t pad6[cell::kPlayer1Score - cell::kScreenRotation - 1]{};
  std::int32_t player1_score = 0;
  std::uint8_t pad7[cell::kPlayer2Score - cell::kPlayer1Score - 4]{};
  std::int32_t player2_score = 0;
  std::uint8_t pad8[cell::kHighScoreText - cell::kPlayer2Score - 4]{};
  char high_score_text[cell::kHighScoreSlots][cell::kHighScoreSlotStride] = {
      "BRM   10000", "OAK    8000", "ELM    6000", "IVY    4000", "ASH    2000"};
  std::uint8_t pad9[cell::kHighScore - cell::kHighScoreText -
                    cell::kHighScoreSlots * cell::kHighScoreSlotStride]{};
  std::int32_t high_score = 10000;
  std::uint8_t pad10[cell::kCredits - cell::kHighScore - 4]{};
  std::int16_t credits = 0;
  std::uint8_t pad11[kProbeAddress - cell::kCredits - 2]{};
};

// Fills the section up to where .text is linked, so the image's sections
// stay adjacent as the Windows loader wants them.
struct GameImage {
  GameCells cells;
  Probe probe{};
  std::uint8_t tail[kDataEnd - kProbeAddress - sizeof(Probe)]{};
};

#define STANDIN_AT(field, address) \
  static_assert(offsetof(GameImage, field) == (address) - kDataStart, #field " is not at " #address)
STANDIN_AT(cells.lives_setting, cell::kLivesSetting);
STANDIN_AT(cells.banner, kBannerAddress);
STANDIN_AT(cells.display_scale, cell::kDisplayScale);
STANDIN_AT(cells.active_player, cell::kActivePlayer);
STANDIN_AT(cells.input_bits, cell::kInputBits);
STANDIN_AT(cells.screen_rotation, cell::kScreenRotation);
STANDIN_AT(cells.player1_score, cell::kPlayer1Score);
STANDIN_AT(cells.player2_score, cell::kPlayer2Score);
STANDIN_AT(cells.high_score_text, cell::kHighScoreText);
STANDIN_AT(cells.high_score, cell::kHighScore);
STANDIN_AT(cells.credits, cell::kCredits);
STANDIN_AT(probe, kProbeAddress);
#undef STANDIN_AT
static_assert(sizeof(GameImage) == kDataEnd - kDataStart);

} // namespace standin
