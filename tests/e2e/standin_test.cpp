// The stand-in game, driven from another process the way the front end
// drives the real one: started by CreateProcess, reached through its window,
// SendInput and ReadProcessMemory / WriteProcessMemory at fixed addresses.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "standin/probe.h"
#include "standin/probe_client.h"

using namespace standin;

namespace {

// Each test runs a fresh copy of brambleton.exe in a temporary folder that SetUp makes and
// TearDown empties and removes. start launches a program there and sets the process, window and
// ProbeClient that the tests share, and stop drops them again. Synthesized keys need focus first,
// and await_keys before their effects are read. The tests then compare what the memory cells hold,
// what the game reports in its Probe block and what Windows says about its window.
std::string program_folder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/"));
}

// Key events exactly as the front end sends them.
void key(BYTE vk, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  ::SendInput(1, &input, sizeof input);
}
void tap(BYTE vk) {
  key(vk, true);
  key(vk, false);
}
constexpr BYTE kLeftAlt = 0xA4;
// Makes six key messages, the number callers pass to await_keys. Alt is released before 2 is
// pressed, because a key pressed while Alt is held arrives as a system key.
void send_alt_z_2() {
  key(kLeftAlt, true);
  key('Z', true);
  key(kLeftAlt, false);
  key('Z', false);
  tap('2');
}

std::int32_t round_scaled(std::int32_t base, double f) { return static_cast<std::int32_t>(std::lround(base * f)); }

class StandinTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    static int serial = 0;
    // The process ID keeps apart test programs that run at the same time, the counter the tests
    // within one. The temporary path already ends in a backslash, so none is added.
    dir_ = std::string(tmp) + "standin-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << dir_;
    ASSERT_TRUE(CopyFileA((program_folder() + "\\brambleton.exe").c_str(), path("brambleton.exe").c_str(), FALSE))
        << "brambleton.exe is built beside the tests";
  }

  void TearDown() override {
    // The game has to be gone first, since Windows does not delete the file of a running program.
    stop();
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(path("*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA(path(fd.cFileName).c_str());
      } while (FindNextFileA(find, &fd));
      // Closed before the folder is removed, as an open search can keep the directory in use.
      FindClose(find);
    }
    RemoveDirectoryA(dir_.c_str());
  }

  std::string path(const std::string& name) const { return dir_ + "\\" + name; }

  // Runs `exe` from the temporary folder with exactly `command_line`, shown
  // normally as the front end starts the game, and waits for its window and
  // probe block.
  void start(const std::string& exe, const std::string& command_line) {
    // A test may call start repeatedly, as the loops over cases do, and each call begins with a
    // new process. A failed ASSERT below only returns from start, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    stop();
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    // CreateProcessA takes a writable, NUL-terminated buffer, which c_str() does not offer.
    std::vector<char> cmd(command_line.begin(), command_line.end());
    cmd.push_back('\0');
    PROCESS_INFORMATION pi{};
    // The program to run comes from the first argument alone, so the command line may begin with
    // another name: one case runs brambleton.exe with a line that starts with brambletonfp.exe.
    ASSERT_TRUE(CreateProcessA(path(exe).c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(),
                               &si, &pi))
        << "CreateProcess failed: " << GetLastError();
    CloseHandle(pi.hThread);
    // Kept before the checks below, so that stop can still end the process if one of them fails.
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    WaitForInputIdle(process_, 10000);
    client_ = std::make_unique<ProbeClient>(pid_);
    ASSERT_TRUE(client_->ok()) << "OpenProcess failed: " << GetLastError();
    // The condition also stores the window in hwnd_. It is looked up only once the probe block can
    // be read, and the wait ends when both are there.
    ASSERT_TRUE(wait_until([&] { return client_->probe() && (hwnd_ = find_window(pid_)) != nullptr; }))
        << "the stand-in did not come up";
  }

  void stop() {
    // Harmless with nothing running, which start and TearDown rely on: the client is then already
    // null and process_ skips the rest.
    client_.reset();
    if (process_) {
      TerminateProcess(process_, 0);
      // TerminateProcess returns before the process has ended, and TearDown deletes its files
      // right after this.
      WaitForSingleObject(process_, 10000);
      CloseHandle(process_);
      process_ = nullptr;
    }
    hwnd_ = nullptr;
  }

  // Synthesized keys go to the foreground window.
  void focus() {
    SetForegroundWindow(hwnd_);
    ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == hwnd_; })) << "could not focus the stand-in";
  }

  // A running total of presses and releases. Tests take it before they send keys, both to know how
  // many to wait for and to find their first entry in the key log.
  std::uint32_t keys_seen() const { return client_->probe_field<std::uint32_t>(offsetof(Probe, key_log_count)); }
  // Waits until the stand-in has handled `n` key messages after `before`.
  void await_keys(std::uint32_t before, std::uint32_t n) const {
    ASSERT_TRUE(wait_until([&] { return keys_seen() >= before + n; }))
        << "saw " << keys_seen() - before << " of " << n << " key messages";
  }

  SIZE client_size() const {
    RECT r{};
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    GetClientRect(hwnd_, &r);
    return {r.right, r.bottom};
  }

  std::string dir_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HWND hwnd_ = nullptr;
  std::unique_ptr<ProbeClient> client_;
};

TEST_F(StandinTest, LoadsUnrelocatedWithEveryCellAtItsAddress) {
  ASSERT_NO_FATAL_FAILURE(start("brambleton.exe", "brambleton.exe"));
  auto p = client_->probe();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->image_base, kImageBase);
  EXPECT_EQ(p->layout_ok, 1u);
  EXPECT_EQ(p->pid, pid_);
  EXPECT_EQ(p->banner_address, kBannerAddress);
  EXPECT_EQ(p->banner_file_offset, kBannerFileOffset);
  EXPECT_GT(p->qpc_frequency, 0);
  // A count above zero shows that the poller has run at least once; the input log depends on it.
  EXPECT_TRUE(wait_until([&] { return client_->probe_field<std::uint32_t>(offsetof(Probe, poll_iterations)) > 0; }))
      << "the InputBits poller does not run";

  // Start-up values, read at the absolute addresses.
  EXPECT_EQ(client_->cell<std::int16_t>(cell::kLivesSetting), 3);
  EXPECT_EQ(client_->cell<float>(cell::kDisplayScale), 1.0f);
  EXPECT_EQ(client_->cell<std::int32_t>(cell::kHighScore), 10000);
  EXPECT_EQ(client_->text(cell::high_score_text(0), cell::kHighScoreTextLength), "BRM   10000");
  EXPECT_EQ(client_->text(kBannerAddress, kBannerLength), kDefaultBanner);

  // Written from here at the absolute addresses, then seen by the game's own
  // code through its fields: both must name the same bytes.
  const std::string full = "ABCDEFGHIJKLMNO"; // 15 bytes, no NUL written after it
  // The type arguments spell out the width of each cell. A plain literal such as 99 would be
  // deduced as int, four bytes where kCredits has two.
  ASSERT_TRUE(client_->set_cell<std::int32_t>(cell::kHighScore, 123456));
  ASSERT_TRUE(client_->set_cell<std::int32_t>(cell::kPlayer1Score, 1111));
  ASSERT_TRUE(client_->set_cell<std::int32_t>(cell::kPlayer2Score, -2222));
  ASSERT_TRUE(client_->set_cell<std::int16_t>(cell::kCredits, 99));
  ASSERT_TRUE(client_->set_cell<std::uint8_t>(cell::kActivePlayer, 1));
  ASSERT_TRUE(client_->set_cell<std::uint8_t>(cell::kScreenRotation, 192));
  ASSERT_TRUE(client_->set_cell<std::int16_t>(cell::kInputBits, 0x6F));
  ASSERT_TRUE(client_->set_cell<float>(cell::kDisplayScale, 1.6666666f));
  ASSERT_TRUE(client_->set_cell<std::int16_t>(cell::kLivesSetting, 5));
  for (std::uint32_t i = 0; i < 4; ++i)
    ASSERT_TRUE(client_->set_text(cell::high_score_text(i), "SLOT" + std::to_string(i + 1) + std::string(1, '\0')));
  ASSERT_TRUE(client_->set_text(cell::high_score_text(4), full));

  std::unique_ptr<Probe> seen;
  // The values are written one by one while the game runs, so a snapshot may hold only some of
  // them. Waiting for the first score, the last number and the last text together keeps the checks
  // below off a half-written set.
  ASSERT_TRUE(wait_until([&] {
    seen = client_->probe();
    return seen && seen->cells_seen.high_score == 123456 && seen->cells_seen.lives_setting == 5 &&
           std::string(seen->cells_seen.high_score_text[4]) == full;
  })) << "the game never saw the written values";
  const CellMirror& m = seen->cells_seen;
  EXPECT_EQ(m.player1_score, 1111);
  EXPECT_EQ(m.player2_score, -2222);
  EXPECT_EQ(m.credits, 99);
  EXPECT_EQ(m.active_player, 1);
  EXPECT_EQ(m.screen_rotation, 192);
  EXPECT_EQ(m.input_bits, 0x6F);
  EXPECT_EQ(m.display_scale, 1.6666666f);
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(std::string(m.high_score_text[i]), "SLOT" + std::to_string(i + 1));
  // Nothing above wrote the banner, so it must have come through the other writes unchanged.
  EXPECT_EQ(std::string(m.banner), kDefaultBanner);
}

// Zoom is a percentage of the 488 by 648 base picture, and a quarter turn swaps its sides:
// -zoom=150 -rotate=90 gives 648 * 1.5 = 972 by 488 * 1.5 = 732. With -fullscreen the height is
// the screen's and the zoom drops out, so the last case divides by 488, the height after its turn.
TEST_F(StandinTest, CommandLineSetsThePicture) {
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* command_line;
    std::int32_t width, height;
    // A full turn counts 256 here, so 90 degrees is 64 and 270 is 192.
    std::uint8_t rotation_cell;
  } cases[] = {
      {"brambleton.exe", 488, 648, 0},
      {"Brambleton.exe -zoom=50", 244, 324, 0},
      {"brambleton.exe -zoom=150 -rotate=90", 972, 732, 64},
      {"brambleton.exe -rotate=180", 488, 648, 128},
      {"brambleton.exe -rotate=270", 648, 488, 192},
      {"brambleton.exe -fullscreen", round_scaled(488, screen_h / 648.0), screen_h, 0},
      {"brambletonfp.exe -zoom=200 -rotate=270 -fullscreen", round_scaled(648, screen_h / 488.0), screen_h, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    ASSERT_NO_FATAL_FAILURE(start("brambleton.exe", c.command_line));
    auto p = client_->probe();
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->command_line, c.command_line);
    EXPECT_EQ(p->picture_width, c.width);
    EXPECT_EQ(p->picture_height, c.height);
    // The picture fills the client area; the frame and menu bar come on top of it.
    SIZE s = client_size();
    EXPECT_EQ(s.cx, c.width);
    EXPECT_EQ(s.cy, c.height);
    EXPECT_EQ(client_->cell<std::uint8_t>(cell::kScreenRotation), c.rotation_cell);

    // What the front end later strips: a framed, captioned, visible window
    // with a menu bar.
    LONG_PTR style = GetWindowLongPtrA(hwnd_, GWL_STYLE);
    // WS_OVERLAPPEDWINDOW is several bits, so only a comparison with the whole mask shows that all
    // of them are set.
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_NE(GetMenu(hwnd_), nullptr);
  }
}

TEST_F(StandinTest, AltZThenTwoAppliesDisplayScale) {
  // 648 is the height of the unturned picture, so this scale makes it as tall as the screen.
  const float screen_scale = static_cast<float>(GetSystemMetrics(SM_CYSCREEN)) / 648.0f;
  struct Case {
    const char* options;
    float scale;
    // Expected sizes follow the turn: at -rotate=90 the base is 648 by 488, and a scale of 0.5
    // makes it 324 by 244.
    std::int32_t width, height;
  } cases[] = {
      {"", 1.5f, 732, 972},
      {" -rotate=90", 0.5f, 324, 244},
      // The zoom option does not enter: the scale applies to the base picture.
      {" -zoom=50", screen_scale, round_scaled(488, screen_scale), round_scaled(648, screen_scale)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_NO_FATAL_FAILURE(start("brambleton.exe", std::string("brambleton.exe") + c.options));
    ASSERT_NO_FATAL_FAILURE(focus());
    // Writing the cell does not resize anything by itself. The scale is applied when the 2
    // arrives, so it has to be in place before the keys are sent.
    ASSERT_TRUE(client_->set_cell(cell::kDisplayScale, c.scale));
    std::uint32_t before = keys_seen();
    send_alt_z_2();
    ASSERT_NO_FATAL_FAILURE(await_keys(before, 6));
    auto p = client_->probe();
    ASSERT_TRUE(p);
    // Exactly one, because every case starts a new process with its own counters.
    EXPECT_EQ(p->rescale_count, 1u);
    EXPECT_EQ(p->rescale_last_scale, c.scale);
    EXPECT_EQ(p->picture_width, c.width);
    EXPECT_EQ(p->picture_height, c.height);
    SIZE s = client_size();
    EXPECT_EQ(s.cx, c.width);
    EXPECT_EQ(s.cy, c.height);
    // Alt+Z arrives as a system key, 2 as a plain one.
    const KeyEvent& z = p->key_log[(before + 1) % kKeyLogSize];
    EXPECT_EQ(z.vk, static_cast<std::uint32_t>('Z'));
    EXPECT_EQ(z.msg, static_cast<std::uint32_t>(WM_SYSKEYDOWN));
    const KeyEvent& two = p->key_log[(before + 4) % kKeyLogSize];
    EXPECT_EQ(two.vk, static_cast<std::uint32_t>('2'));
    EXPECT_EQ(two.msg, static_cast<std::uint32_t>(WM_KEYDOWN));
  }
}

// 2 is also the second player's start key: alone, or after Alt+Z was
// followed by another key, it must not rescale.
TEST_F(StandinTest, TwoWithoutAltZJustBeforeDoesNotRescale) {
  ASSERT_NO_FATAL_FAILURE(start("brambleton.exe", "brambleton.exe"));
  ASSERT_NO_FATAL_FAILURE(focus());
  // A scale other than 1 makes an unwanted rescale show in the picture size as well as in the
  // count.
  ASSERT_TRUE(client_->set_cell(cell::kDisplayScale, 1.5f));
  std::uint32_t before = keys_seen();
  tap('2');
  key(kLeftAlt, true);
  key('Z', true);
  key(kLeftAlt, false);
  key('Z', false);
  tap('3');
  tap('2');
  // Three taps of two messages each and four for Alt+Z make 10.
  ASSERT_NO_FATAL_FAILURE(await_keys(before, 10));
  auto p = client_->probe();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->rescale_count, 0u);
  EXPECT_EQ(p->picture_width, kPictureWidth);
  EXPECT_EQ(p->picture_height, kPictureHeight);
  // Shows that both presses of 2 reached the game, so the zero above is not due to lost keys.
  EXPECT_EQ(p->key_down_count['2'], 2u);
}

TEST_F(StandinTest, FreePlayCopyShowsThePatchedBanner) {
  const std::string original = path("brambleton.exe");
  std::string bytes;
  {
    // Binary mode keeps line ends untranslated, without which the file offsets would shift.
    std::ifstream in(original, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GE(bytes.size(), kBannerFileOffset + kBannerLength);
  // Confirms that the offset really points at the banner before anything is overwritten there.
  ASSERT_EQ(bytes.substr(kBannerFileOffset, kBannerLength), kDefaultBanner);
  // The front end's patch: 12 bytes at the fixed offset of a copy.
  bytes.replace(kBannerFileOffset, kBannerLength, kFreePlayBanner);
  {
    // The braces close the file, which writes out its last bytes, before start runs it.
    std::ofstream out(path("brambletonfp.exe"), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  ASSERT_NO_FATAL_FAILURE(start("brambletonfp.exe", "brambletonfp.exe"));
  std::unique_ptr<Probe> p;
  // The probe block can be readable before the game has first copied its cells, so the banner is
  // compared only once the sequence number has moved from zero.
  ASSERT_TRUE(wait_until([&] { return (p = client_->probe()) && p->cells_seen_seq > 0; }));
  EXPECT_EQ(std::string(p->cells_seen.banner), kFreePlayBanner);
  EXPECT_EQ(p->layout_ok, 1u);
}

TEST_F(StandinTest, LogsKeysAndInputChangesOnTheSharedClock) {
  ASSERT_NO_FATAL_FAILURE(start("brambleton.exe", "brambleton.exe"));
  ASSERT_NO_FATAL_FAILURE(focus());

  // Coin and start keys, as the poll cycle streams them.
  const std::int64_t t0 = qpc_now_us();
  std::uint32_t before = keys_seen();
  // The list holds a repeated press of C and a release of 2 without a press. Both must be logged
  // as sent, which gives C two downs and one up, and 2 no down and one up.
  const struct {
    BYTE vk;
    bool down;
  } sent[] = {{'C', true}, {'C', true}, {'C', false}, {'1', true}, {'1', false}, {'2', false}};
  for (const auto& k : sent) key(k.vk, k.down);
  ASSERT_NO_FATAL_FAILURE(await_keys(before, std::size(sent)));
  auto p = client_->probe();
  ASSERT_TRUE(p);
  std::int64_t last = t0;
  for (std::uint32_t i = 0; i < std::size(sent); ++i) {
    SCOPED_TRACE(i);
    const KeyEvent& e = p->key_log[(before + i) % kKeyLogSize];
    EXPECT_EQ(e.vk, sent[i].vk);
    EXPECT_EQ(e.down, sent[i].down ? 1u : 0u);
    EXPECT_EQ(e.msg, static_cast<std::uint32_t>(sent[i].down ? WM_KEYDOWN : WM_KEYUP));
    EXPECT_GE(e.qpc_us, last);
    last = e.qpc_us;
  }
  EXPECT_EQ(p->key_down_count['C'], 2u);
  EXPECT_EQ(p->key_up_count['C'], 1u);
  EXPECT_EQ(p->key_down_count['1'], 1u);
  EXPECT_EQ(p->key_up_count['1'], 1u);
  EXPECT_EQ(p->key_down_count['2'], 0u);
  EXPECT_EQ(p->key_up_count['2'], 1u);

  // Each write of InputBits shows up once, stamped after it was written.
  for (std::int16_t value : {std::int16_t{0x01}, std::int16_t{0x21}, std::int16_t{0}, std::int16_t{0x4C}}) {
    SCOPED_TRACE(value);
    // n is the count before the write and so also the position of the entry it will cause. Each
    // value in the list differs from the one before it, since the poller logs changes.
    std::uint32_t n = client_->probe_field<std::uint32_t>(offsetof(Probe, input_log_count));
    // Read before the write, so the bound holds however soon the poller notices the new value.
    const std::int64_t written = qpc_now_us();
    ASSERT_TRUE(client_->set_cell(cell::kInputBits, value));
    ASSERT_TRUE(wait_until([&] { return client_->probe_field<std::uint32_t>(offsetof(Probe, input_log_count)) > n; }))
        << "the poller logged no change";
    p = client_->probe();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->input_log_count, n + 1);
    const InputChange& e = p->input_log[n % kInputLogSize];
    EXPECT_EQ(e.value, static_cast<std::uint16_t>(value));
    EXPECT_GE(e.qpc_us, written);
  }
}

TEST_F(StandinTest, ReportsWindowChangesMadeFromOutside) {
  ASSERT_NO_FATAL_FAILURE(start("brambleton.exe", "brambleton.exe"));
  // What attachment does to the game's window.
  SetWindowLongPtrA(hwnd_, GWL_STYLE, WS_VISIBLE);
  SetMenu(hwnd_, nullptr);
  // SWP_NOSIZE makes the two zero sizes ignored, so the window only moves.
  SetWindowPos(hwnd_, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // The system keeps WS_CLIPSIBLINGS on top-level windows whatever is set.
  const auto style = static_cast<std::uint32_t>(GetWindowLongPtrA(hwnd_, GWL_STYLE));
  EXPECT_EQ(style & ~static_cast<std::uint32_t>(WS_CLIPSIBLINGS), static_cast<std::uint32_t>(WS_VISIBLE));
  std::unique_ptr<Probe> p;
  // The game's report may trail the real window, so the test waits until one snapshot shows the
  // style, the missing menu and the position together. The style is the one read back from
  // Windows, with the bits the system kept.
  EXPECT_TRUE(wait_until([&] {
    p = client_->probe();
    return p && p->window.style == style && !p->window.has_menu && p->window.window_left == 100 &&
           p->window.window_top == 50;
  })) << "style " << std::hex << (p ? p->window.style : 0u) << std::dec << " menu "
      << (p ? p->window.has_menu : 0u) << " at " << (p ? p->window.window_left : 0) << ","
      << (p ? p->window.window_top : 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->window.hwnd, reinterpret_cast<std::uintptr_t>(hwnd_));
  EXPECT_TRUE(p->window.visible);
  RECT r{};
  GetWindowRect(hwnd_, &r);
  EXPECT_EQ(p->window.window_right, r.right);
  EXPECT_EQ(p->window.window_bottom, r.bottom);

  // A rescale after stripping sizes the bare window to the picture.
  ASSERT_NO_FATAL_FAILURE(focus());
  ASSERT_TRUE(client_->set_cell(cell::kDisplayScale, 0.5f));
  std::uint32_t before = keys_seen();
  send_alt_z_2();
  ASSERT_NO_FATAL_FAILURE(await_keys(before, 6));
  GetWindowRect(hwnd_, &r);
  // Without frame or menu the whole window is the picture: 488 * 0.5 = 244 and 648 * 0.5 = 324.
  EXPECT_EQ(r.right - r.left, 244);
  EXPECT_EQ(r.bottom - r.top, 324);
}

TEST_F(StandinTest, AltF4ClosesIt) {
  ASSERT_NO_FATAL_FAILURE(start("brambleton.exe", "brambleton.exe"));
  ASSERT_NO_FATAL_FAILURE(focus());
  key(kLeftAlt, true);
  key(VK_F4, true);
  key(VK_F4, false);
  key(kLeftAlt, false);
  // Waits for the process to end, not just for its window to close. There is no await_keys,
  // because the game may be gone before the last releases arrive; the handle stays valid after the
  // exit until stop closes it.
  EXPECT_EQ(WaitForSingleObject(process_, 10000), WAIT_OBJECT_0);
}

} // namespace
