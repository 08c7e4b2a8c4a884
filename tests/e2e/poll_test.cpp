// The running poll cycle, driven by real X key events and by the game's own
// cells: controls into InputBits, the coin stream, free play, the live top
// score, cocktail mode and the exit keys.
#include <gtest/gtest.h>

#include <memory>

#include "standin/probe_client.h"
#include "editor/form_design.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/injected_keys.h"

namespace qova::e2e {
namespace {

using standin::Probe;
using standin::ProbeClient;
namespace cell = standin::cell;

bool X(const std::string& xdotool_arguments) { return RunUnix("/usr/bin/xdotool " + xdotool_arguments); }

class PollRun : public CabinetTest {
 protected:
  void SetUp() override {
    CabinetTest::SetUp();
    // Written last but one by attachment: once the game holds it, the
    // scripted cells are ours.
    cfg.at(SettingsField::ExtraLives) = " 5 ";
  }
  void TearDown() override {
    X("keyup Left keyup Up keyup Down keyup q keyup w");
    CabinetTest::TearDown();
  }

  // Starts qova with `cfg` and waits until the game is attached and has the
  // keyboard.
  void Start() {
    cab.Write("qova.cfg", cfg.Bytes());
    qova = cab.StartQova();
    ASSERT_TRUE(WaitFor([&] { return (window = standin::find_window()) != nullptr; }, 15000));
    pid = standin::window_pid(window);
    game = std::make_unique<ProbeClient>(pid);
    ASSERT_TRUE(WaitFor([&] { return game->cell<std::int16_t>(cell::kLivesSetting) == 5; }));
    ::SetForegroundWindow(window);
    ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == window; }, 3000));
  }
  template <class T>
  bool CellBecomes(std::uint32_t address, T value, int ms = 3000) {
    return WaitFor([&] { return game->cell<T>(address) == value; }, ms);
  }
  std::uint32_t Downs(unsigned vk) const {
    return game->probe_field<std::uint32_t>(offsetof(Probe, key_down_count) + 4 * vk);
  }
  std::uint32_t Ups(unsigned vk) const {
    return game->probe_field<std::uint32_t>(offsetof(Probe, key_up_count) + 4 * vk);
  }
  // A tick has run since the call, while the keyboard drives the game: the
  // tick puts back into InputBits the mask a word the game changed should
  // hold (0 with no control key held), so a bit no mask ever has goes again.
  bool ATickRan() {
    constexpr std::int16_t kNeverInAMask = 0x10;
    return game->set_cell<std::int16_t>(cell::kInputBits, kNeverInAMask) &&
           CellBecomes<std::int16_t>(cell::kInputBits, 0);
  }

  HANDLE qova = nullptr;
  HWND window = nullptr;
  DWORD pid = 0;
  std::unique_ptr<ProbeClient> game;
};

TEST_F(PollRun, HeldArrowKeysReachInputBitsAndTheirReleaseWritesZero) {
  Start();
  ASSERT_TRUE(CellBecomes<std::int16_t>(cell::kInputBits, 0));
  ASSERT_TRUE(X("keydown Left"));
  EXPECT_TRUE(CellBecomes<std::int16_t>(cell::kInputBits, 4));
  ASSERT_TRUE(X("keyup Left"));
  EXPECT_TRUE(CellBecomes<std::int16_t>(cell::kInputBits, 0));
  ASSERT_TRUE(X("keydown Up keydown Down"));
  EXPECT_TRUE(CellBecomes<std::int16_t>(cell::kInputBits, 3)) << "Up and Down together";
  ASSERT_TRUE(X("keyup Up keyup Down"));
  EXPECT_TRUE(CellBecomes<std::int16_t>(cell::kInputBits, 0));

  // The game's poller saw each step, in order.
  auto p = game->probe();
  ASSERT_NE(p, nullptr);
  std::vector<int> seen;
  for (std::uint32_t i = 0; i < p->input_log_count; ++i) seen.push_back(p->input_log[i % standin::kInputLogSize].value);
  std::vector<int> nonzero_steps;
  for (int v : seen)
    if (v != 0 && (nonzero_steps.empty() || nonzero_steps.back() != v)) nonzero_steps.push_back(v);
  ASSERT_FALSE(nonzero_steps.empty());
  EXPECT_EQ(nonzero_steps.front(), 4);
  EXPECT_EQ(seen.back(), 0);
}

// A coin key of its own (Q) gives the game one press of C and one release
// for each press of Q, however long it is held, and nothing at all while
// nothing is pressed.
TEST_F(PollRun, ACoinKeyOfItsOwnSendsTheGameOnePressAndOneReleasePerPress) {
  cfg.at(SettingsField::KeyC1) = "81";
  cfg.at(SettingsField::KeyC2) = "0";
  InjectedKeys keys;
  Start();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ATickRan()) << "the ticks run";
  EXPECT_EQ(Downs('C') + Ups('C'), 0u) << "no C while nothing is pressed";

  ASSERT_TRUE(X("key q"));
  ASSERT_TRUE(WaitFor([&] { return Ups('C') >= 1; }, 5000)) << "a tap of Q";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ATickRan());
  EXPECT_EQ(Downs('C'), 1u);
  EXPECT_EQ(Ups('C'), 1u);

  ASSERT_TRUE(X("keydown q"));
  ASSERT_TRUE(WaitFor([&] { return Downs('C') >= 2; }, 5000)) << "Q held";
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ATickRan());
  EXPECT_EQ(Downs('C'), 2u) << "one press however long it is held";
  EXPECT_EQ(Ups('C'), 1u);
  ASSERT_TRUE(X("keyup q"));
  ASSERT_TRUE(WaitFor([&] { return Ups('C') >= 2; }, 5000)) << "Q let go";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ATickRan());
  EXPECT_EQ(Downs('C'), 2u);
  EXPECT_EQ(Ups('C'), 2u);
  EXPECT_EQ(keys.Count('C', true), 4) << "what the game got is all that went out";
  // Start keys bound to the game's own 1 and 2 are left to the player.
  EXPECT_EQ(Ups('1') + Downs('1') + Ups('2') + Downs('2'), 0u);
}

// The settings editor opened during a run has the front: a coin key held
// meanwhile sends nothing, to the editor or to the game; closed again, the
// game has the keys back.
TEST_F(PollRun, NothingReachesTheSettingsEditorOpenedDuringARun) {
  cfg.at(SettingsField::KeyC1) = "81";
  cfg.at(SettingsField::KeyC2) = "0";
  Start();
  InjectedKeys keys;
  HANDLE editor = cab.StartQova("-settings");
  ASSERT_NE(editor, nullptr);
  HWND form = WaitForTopLevel(::GetProcessId(editor), editor::kSettingsCaption);
  ASSERT_NE(form, nullptr);
  ::SetForegroundWindow(form);
  ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == form; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return Logged("focus: the cabinet's settings editor"); }, 5000)) << "qova saw it";

  ASSERT_TRUE(XKeyTo(form, "keydown q"));
  ASSERT_TRUE(WaitFor([&] { return keys.Count('Q', false) >= 1; }, 5000)) << "Q went down, to the editor";
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ATickRan());
  ASSERT_TRUE(X("keyup q"));
  ASSERT_TRUE(WaitFor([&] { return keys.Count('Q', false) >= 2; }, 5000)) << "and up";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ATickRan());
  EXPECT_EQ(keys.Count('C', true), 0) << "no C went out while the editor had the front";
  EXPECT_EQ(Downs('C') + Ups('C'), 0u);

  ::PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(Ends(editor, 10000));
  ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == window; }, 5000)) << "the game has the front back";
  ASSERT_TRUE(XKeyTo(window, "key q"));
  EXPECT_TRUE(WaitFor([&] { return Downs('C') == 1 && Ups('C') == 1; }, 5000)) << "the game's keys again";
}

TEST_F(PollRun, FreePlayHoldsTheCreditsAt99) {
  cfg.at(SettingsField::FreePlay) = "True";
  Start();
  EXPECT_TRUE(CellBecomes<std::int16_t>(cell::kCredits, 99));
  ASSERT_TRUE(game->set_cell<std::int16_t>(cell::kCredits, 3));
  EXPECT_TRUE(CellBecomes<std::int16_t>(cell::kCredits, 99)) << "a spent credit comes back";
}

TEST_F(PollRun, TopScoreFollowsTheBetterPlayer) {
  Start();
  ASSERT_TRUE(game->set_cell<std::int32_t>(cell::kHighScore, 1000));
  ASSERT_TRUE(game->set_cell<std::int32_t>(cell::kPlayer1Score, 1500));
  EXPECT_TRUE(CellBecomes<std::int32_t>(cell::kHighScore, 1500));
  ASSERT_TRUE(game->set_cell<std::int32_t>(cell::kPlayer2Score, 2500));
  EXPECT_TRUE(CellBecomes<std::int32_t>(cell::kHighScore, 2500));
  ASSERT_TRUE(game->set_cell<std::int32_t>(cell::kPlayer1Score, 2000));
  ASSERT_TRUE(ATickRan());
  EXPECT_EQ(game->cell<std::int32_t>(cell::kHighScore), 2500) << "never lowered";
}

TEST_F(PollRun, CocktailModeTurnsTheScreenForTheSecondPlayer) {
  cfg.at(SettingsField::Cocktail) = "True";
  Start();
  ASSERT_EQ(game->cell<std::uint8_t>(cell::kScreenRotation), 0);
  ASSERT_TRUE(game->set_cell<std::uint8_t>(cell::kActivePlayer, 1));
  EXPECT_TRUE(CellBecomes<std::uint8_t>(cell::kScreenRotation, 128));
  // Written once per change of player, not on every tick.
  ASSERT_TRUE(game->set_cell<std::uint8_t>(cell::kScreenRotation, 100));
  ASSERT_TRUE(ATickRan());
  EXPECT_EQ(game->cell<std::uint8_t>(cell::kScreenRotation), 100);
  ASSERT_TRUE(game->set_cell<std::uint8_t>(cell::kActivePlayer, 0));
  EXPECT_TRUE(CellBecomes<std::uint8_t>(cell::kScreenRotation, 0));
}

TEST_F(PollRun, ExitKeyOrKeyPairEndsTheRunInOrder) {
  struct Case {
    const char* exit2;
    const char* keys_and;
    const char* first_press;  // must not end the run
    unsigned first_vk;        // the key it holds down
    const char* press;
    // With Lockdown the game never sees an exit key: a key typed after it
    // that reaches the game is the sign that the hook has had it.
    bool lockdown;
  } cases[] = {
      {"87", "False", "keydown w", 'W', "keydown q", false},
      {"87", "True", "keydown q", 'Q', "keydown w", false},
      {"87", "True", "keydown q", 'Q', "keydown w", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lockdown ? "Lockdown" : "no Lockdown");
    cfg.at(SettingsField::KeyExit) = "81";
    cfg.at(SettingsField::KeyExit2) = c.exit2;
    cfg.at(SettingsField::ExitKeysAnd) = c.keys_and;
    cfg.at(SettingsField::Lockdown) = c.lockdown ? "True" : "False";
    ::DeleteFileA(cab.Path("HIScore.dat").c_str());
    Start();
    ASSERT_TRUE(game->set_cell<std::int32_t>(cell::kHighScore, 4242));
    HANDLE game_process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    const std::uint32_t downs = Downs(c.first_vk);
    const std::uint32_t signs = Downs('A');
    ASSERT_TRUE(X(c.first_press));
    // The key is down for the game (or, locked, for qova alone), and a tick
    // has run since: only then does a run that goes on say anything.
    if (c.lockdown) {
      ASSERT_TRUE(X("key a"));
      ASSERT_TRUE(WaitFor([&] { return Downs('A') > signs; }, 3000)) << c.first_press;
      EXPECT_EQ(Downs(c.first_vk), downs) << "the game saw the exit key";
    } else {
      ASSERT_TRUE(WaitFor([&] { return Downs(c.first_vk) > downs; }, 3000)) << c.first_press;
    }
    ASSERT_TRUE(ATickRan()) << c.first_press;
    EXPECT_FALSE(Ends(qova, 300)) << c.keys_and << ": " << c.first_press;

    ASSERT_TRUE(X(c.press));
    EXPECT_TRUE(Ends(qova, 5000)) << c.keys_and << ": " << c.press;
    EXPECT_EQ(::WaitForSingleObject(game_process, 10000), WAIT_OBJECT_0) << "the game closed on Alt+F4";
    ::CloseHandle(game_process);
    EXPECT_TRUE(TaskbarVisible());
    EXPECT_EQ(cab.Read("HIScore.dat").substr(0, 8), " 4242 \r\n");
    X("keyup q keyup w");
  }
}

}  // namespace
}  // namespace qova::e2e
