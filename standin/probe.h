// The stand-in game's fixed memory: the game cells the front end reads and
// writes, and the probe block through which tests see what the stand-in saw.
//
// Both live at fixed absolute addresses in the stand-in's process, so a test
// reaches them with ReadProcessMemory / WriteProcessMemory exactly like the
// front end does; there is no other channel.
//
// Scripting the game is done by writing the cells directly (scores, credits,
// active player, rotation, DisplayScale, ...). The stand-in has no game logic
// of its own that would change a cell: what a test writes stays until the
// next write. The stand-in mirrors the cells it reads into `cells_seen` on
// its ~30 Hz refresh, so a test can wait until the game itself has seen a
// value at the address it wrote.
//
// Plain C++ on purpose (no <windows.h>, fixed-size fields only, explicit
// padding): the layout is the same in the i686 and the x86_64 build, so either
// kind of test process can read either kind of stand-in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

inline constexpr std::uint32_t kImageBase = 0x400000;
// The one data section holding every cell and the probe block.
inline constexpr std::uint32_t kDataStart = 0x401000;
inline constexpr std::uint32_t kProbeAddress = 0x430000;
inline constexpr std::uint32_t kDataEnd = 0x460000;

// Game cells, by absolute address.
namespace cell {
inline constexpr std::uint32_t kLivesSetting = 0x4077E8;   // int16
inline constexpr std::uint32_t kDisplayScale = 0x418034;   // float
inline constexpr std::uint32_t kActivePlayer = 0x41A244;   // uint8
inline constexpr std::uint32_t kInputBits = 0x41DB00;      // int16
inline constexpr std::uint32_t kScreenRotation = 0x4201BD; // uint8
inline constexpr std::uint32_t kPlayer1Score = 0x421800;   // int32
inline constexpr std::uint32_t kPlayer2Score = 0x422724;   // int32
inline constexpr std::uint32_t kHighScoreText = 0x42276C;  // 5 slots of 20 bytes
inline constexpr std::uint32_t kHighScore = 0x424244;      // int32
inline constexpr std::uint32_t kCredits = 0x42428C;        // int16
inline constexpr std::uint32_t kHighScoreSlots = 5;
inline constexpr std::uint32_t kHighScoreSlotStride = 20;
inline constexpr std::uint32_t kHighScoreTextLength = 15;
constexpr std::uint32_t high_score_text(std::uint32_t slot) {
  return kHighScoreText + slot * kHighScoreSlotStride;
}
} // namespace cell

// The banner is the text the free-play copy overwrites in the executable
// file. The link makes file offsets equal RVAs inside the data section, so
// the file offset also gives its address.
inline constexpr std::uint32_t kBannerFileOffset = 87404;
inline constexpr std::uint32_t kBannerAddress = kImageBase + kBannerFileOffset;
inline constexpr std::uint32_t kBannerLength = 12;
inline constexpr char kDefaultBanner[] = "BRAMBLETON  ";
inline constexpr char kFreePlayBanner[] = "FREE  PLAY  ";

// The unscaled picture: portrait, client pixels at zoom 100.
inline constexpr std::int32_t kPictureWidth = 488;
inline constexpr std::int32_t kPictureHeight = 648;

inline constexpr std::uint32_t kProbeMagic = 0x50524D42; // "BRMP"
inline constexpr std::uint32_t kProbeVersion = 2;
inline constexpr std::uint32_t kKeyLogSize = 4096;   // power of two
inline constexpr std::uint32_t kInputLogSize = 4096; // power of two

struct KeyEvent {
  std::uint32_t vk;
  std::uint32_t down;   // 1 for WM_KEYDOWN/WM_SYSKEYDOWN, 0 for the ups
  std::uint32_t msg;    // the window message it came in
  std::uint32_t lparam; // repeat count, scan code and flag bits as delivered
  std::int64_t qpc_us;  // QueryPerformanceCounter in microseconds
};

struct InputChange {
  std::uint16_t value; // InputBits after the change
  std::uint16_t reserved0;
  std::uint32_t reserved1;
  std::int64_t qpc_us; // when the poller first saw it
};

// The cells as the stand-in's own code last read them.
struct CellMirror {
  std::int32_t high_score;
  std::int32_t player1_score;
  std::int32_t player2_score;
  float display_scale;
  std::int16_t input_bits;
  std::int16_t credits;
  std::int16_t lives_setting;
  std::uint8_t active_player;
  std::uint8_t screen_rotation;
  char high_score_text[cell::kHighScoreSlots][16]; // 15 bytes + NUL
  char banner[16];                                 // 12 bytes + NUL
};

struct WindowObservation {
  std::uint64_t hwnd;
  std::uint32_t style;
  std::uint32_t ex_style;
  std::uint32_t has_menu;
  std::uint32_t visible;
  std::uint32_t foreground; // it was the foreground window (keys go there)
  std::int32_t window_left, window_top, window_right, window_bottom;
  std::int32_t client_width, client_height;
  std::uint32_t seq; // bumped after every update
};

struct Probe {
  std::uint32_t magic; // kProbeMagic once the stand-in is up
  std::uint32_t version;
  std::uint32_t probe_size;
  std::uint32_t pid;
  std::int64_t qpc_frequency; // counts per second, system-wide
  std::int64_t start_qpc_us;
  std::uint64_t image_base;         // where the loader really put the image
  std::uint64_t banner_address;     // where the banner really is
  std::uint32_t banner_file_offset; // from the loaded image's section table
  std::uint32_t layout_ok;          // 1: every cell sits at its address

  char command_line[512]; // GetCommandLineA, truncated, NUL-terminated

  // Picture options as parsed from the command line.
  std::int32_t zoom_percent;
  std::int32_t rotate_degrees;
  std::uint32_t fullscreen;
  std::uint32_t reserved0;
  // Unscaled picture after rotation (488 x 648 or 648 x 488).
  std::int32_t base_width, base_height;
  // The picture's client size now.
  std::int32_t picture_width, picture_height;
  std::uint32_t rescale_count;   // times Alt+Z, 2 applied DisplayScale
  float rescale_last_scale;      // DisplayScale used by the last of those
  std::uint32_t rescale_rejected; // Alt+Z, 2 with an unusable DisplayScale
  std::uint32_t alt_z_armed;      // 1 between Alt+Z and the next key

  WindowObservation window;

  CellMirror cells_seen;
  std::uint32_t cells_seen_seq;
  std::uint32_t paint_count;
  std::uint32_t poll_iterations; // InputBits poller loop passes
  // A test writes 1 to make the game hang: its window thread stops
  // answering messages for good, as a hung game's does; 2 once it has.
  std::uint32_t hang;
  // A test writes an exception code (0xC0000000 and up) to make the game
  // crash with it: the exception is raised and nothing of the game handles
  // it, and the process ends with the code as its exit code, as on Windows
  // in an error mode without the crash box.
  std::uint32_t crash;
  // Written 1 before `crash`: the exception goes on to the system's own
  // handling instead, as a game's unhandled crash does where an error box
  // or a debugger takes it (under Wine, its debugger's "Program Error"
  // box): the game stops there and never ends by itself.
  std::uint32_t crash_to_debugger;

  std::uint32_t key_down_count[256]; // per virtual key, repeats included
  std::uint32_t key_up_count[256];

  std::uint32_t key_log_count; // events ever; entry i is key_log[i % size]
  std::uint32_t input_log_count;
  KeyEvent key_log[kKeyLogSize];
  InputChange input_log[kInputLogSize];
};

static_assert(sizeof(KeyEvent) == 24 && alignof(KeyEvent) == 8);
static_assert(sizeof(InputChange) == 16 && offsetof(InputChange, qpc_us) == 8);
static_assert(sizeof(CellMirror) == 120);
static_assert(sizeof(WindowObservation) == 56 && offsetof(WindowObservation, seq) == 52);
static_assert(offsetof(Probe, command_line) == 56);
static_assert(offsetof(Probe, window) == 616);
static_assert(offsetof(Probe, cells_seen) == 672);
static_assert(offsetof(Probe, key_down_count) == 816);
static_assert(offsetof(Probe, key_log_count) == 2864);
static_assert(offsetof(Probe, key_log) == 2872);
static_assert(offsetof(Probe, input_log) == 2872 + 24 * kKeyLogSize);
static_assert(sizeof(Probe) == 2872 + 24 * kKeyLogSize + 16 * kInputLogSize);
static_assert(kProbeAddress + sizeof(Probe) <= kDataEnd);
static_assert(kBannerAddress + 16 <= cell::kDisplayScale && kBannerAddress > cell::kLivesSetting + 2);

// QueryPerformanceCounter ticks to microseconds without overflowing.
constexpr std::int64_t qpc_to_us(std::int64_t counter, std::int64_t frequency) {
  return counter / frequency * 1000000 + counter % frequency * 1000000 / frequency;
}

} // namespace standin
