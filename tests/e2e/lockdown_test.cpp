// Lockdown with the real qova.exe and the stand-in game under Wine, the keys
// real X key events: with it on, the Windows key and Alt+Tab typed at the
// game leave the game in front and reach neither the system nor the game,
// Alt+F4 ends neither the game nor the run, and Escape held for the hold
// time ends the run while the game never sees it; without it they all reach the game as before. Wine's
// SystemParametersInfo does not set Sticky Keys and the like: the failure
// is logged once and the run goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "standin/probe.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

constexpr std::int16_t kLives = 5;  // written at attachment: the sign that it is over

class Lockdown : public CabinetTest {
 protected:
  ~Lockdown() override {
    if (qova && ::WaitForSingleObject(qova, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(qova, 0);
      ::WaitForSingleObject(qova, 5000);
    }
  }
  // The cabinet with Lockdown as `on`, once qova has taken the game over
  // and the game is in front.
  Game Start(bool on, const std::string& hold_ms = "0", const std::string& exit_key = "27") {
    cfg.at(SettingsField::ExtraLives) = " 5 ";
    cfg.at(SettingsField::KeyExit) = exit_key;
    cfg.at(SettingsField::Lockdown) = on ? "True" : "False";
    cfg.at(SettingsField::ExitHoldMs) = hold_ms;
    cab.Write("qova.cfg", cfg.Bytes());
    qova = cab.StartQova();
    Game g = WaitForAttachedGame(kLives);
    if (g && !WaitFor([&] { return ::GetForegroundWindow() == g.window; }, 10000)) g.window = nullptr;
    return g;
  }
  // How often the game saw `vk` pressed; 0 when its probe cannot be read.
  static std::uint32_t Downs(const Game& g, int vk) {
    return g.client->probe_field<std::uint32_t>(offsetof(standin::Probe, key_down_count) +
                                                4 * static_cast<std::size_t>(vk));
  }
  int Count(const std::string& text) const {
    const std::string log = cab.Read("qova.log");
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  HANDLE qova = nullptr;
};

TEST_F(Lockdown, TheWindowsKeyAndAltTabReachNeitherTheSystemNorTheGame) {
  // Q exits: Escape, no exit key here, is held back only with Ctrl or Alt.
  Game g = Start(true, "0", "81");
  ASSERT_TRUE(g) << cab.Read("qova.log");
  ASSERT_TRUE(Logged("lockdown: the Windows keys, the menu key, Alt+Tab")) << cab.Read("qova.log");
  ASSERT_TRUE(XKeyTo(g.window, "super"));
  ASSERT_TRUE(XKeyTo(g.window, "alt+Tab"));
  ASSERT_TRUE(XKeyTo(g.window, "Super_R"));
  ASSERT_TRUE(XKeyTo(g.window, "ctrl+Escape"));
  ASSERT_TRUE(XKeyTo(g.window, "alt+F4"));
  // A key that goes on, typed after them: once the game has it, it has had
  // every key before it that reached it.
  ASSERT_TRUE(XKeyTo(g.window, "a"));
  ASSERT_TRUE(WaitFor([&] { return Downs(g, 'A') > 0; }, 10000)) << "the game gets the keys that go on";
  EXPECT_EQ(Downs(g, VK_LWIN), 0u);
  EXPECT_EQ(Downs(g, VK_RWIN), 0u);
  EXPECT_EQ(Downs(g, VK_TAB), 0u);
  EXPECT_EQ(Downs(g, VK_ESCAPE), 0u);
  EXPECT_EQ(Downs(g, VK_F4), 0u);
  EXPECT_GT(Downs(g, VK_MENU), 0u) << "Alt alone goes on";
  EXPECT_EQ(::GetForegroundWindow(), g.window) << "the game stays in front";
  EXPECT_TRUE(::IsWindowVisible(g.window));
  EXPECT_EQ(::WaitForSingleObject(qova, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // Wine sets none of the accessibility flags: said once, and the run went on.
  EXPECT_EQ(Count("lockdown: the shortcut keys of"), 1) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("could not be switched off (SystemParametersInfo: ")) << cab.Read("qova.log");

  // Alt+F4 on the backdrop is swallowed too: the exit control is the way out.
  ASSERT_TRUE(KeysToMainWindow("alt+F4"));
  ::SetForegroundWindow(g.window);
  ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == g.window; }, 3000));
  ASSERT_TRUE(XKeyTo(g.window, "b"));
  ASSERT_TRUE(WaitFor([&] { return Downs(g, 'B') > 0; }, 10000)) << "the game has the keys again";
  EXPECT_FALSE(Logged("end: ")) << cab.Read("qova.log");
  EXPECT_EQ(::WaitForSingleObject(qova, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // The exit key ends the run, and the game never sees it.
  ASSERT_TRUE(XKeyTo(g.window, "q"));
  std::uint32_t exits = 0;
  EXPECT_TRUE(WaitFor([&] {
    exits = std::max(exits, Downs(g, 'Q'));
    return ::WaitForSingleObject(qova, 0) == WAIT_OBJECT_0;
  }, 15000)) << cab.Read("qova.log");
  EXPECT_EQ(exits, 0u) << "the game saw the exit key";
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Logged("end: the exit control")) << cab.Read("qova.log");
  EXPECT_TRUE(TaskbarVisible());
}

TEST_F(Lockdown, EscapeHeldEndsTheRunAndTheGameNeverSeesIt) {
  Game g = Start(true, "2000");
  ASSERT_TRUE(g) << cab.Read("qova.log");
  ASSERT_TRUE(XCommandTo(g.window, "keydown Escape sleep 2.5 keyup Escape"));
  // Read while the game runs: X repeats the held key all along.
  std::uint32_t escapes = 0;
  bool ended = false;
  WaitFor([&] {
    if (::WaitForSingleObject(qova, 0) == WAIT_OBJECT_0) return ended = true;
    if (auto p = g.client->probe()) escapes = std::max(escapes, p->key_down_count[VK_ESCAPE]);
    return false;
  }, 15000);
  ASSERT_TRUE(ended) << cab.Read("qova.log");
  EXPECT_EQ(escapes, 0u) << "the game saw Escape";
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Logged("end: the exit control")) << cab.Read("qova.log");
  EXPECT_TRUE(TaskbarVisible());
}

TEST_F(Lockdown, WithoutItTheKeysReachTheGameAsBefore) {
  Game g = Start(false);
  ASSERT_TRUE(g) << cab.Read("qova.log");
  ASSERT_TRUE(XKeyTo(g.window, "super"));
  ASSERT_TRUE(XKeyTo(g.window, "alt+Tab"));
  EXPECT_TRUE(WaitFor([&] { return Downs(g, VK_LWIN) > 0 && Downs(g, VK_TAB) > 0; }, 10000))
      << "Windows key " << Downs(g, VK_LWIN) << ", Tab " << Downs(g, VK_TAB);
  EXPECT_FALSE(Logged("lockdown: "));
  ASSERT_TRUE(XKeyTo(g.window, "Escape"));
  EXPECT_TRUE(WaitFor([&] { return Downs(g, VK_ESCAPE) > 0 || ::WaitForSingleObject(qova, 0) == WAIT_OBJECT_0; }));
  ASSERT_TRUE(Ends(qova, 15000)) << cab.Read("qova.log");
  EXPECT_TRUE(Logged("end: the exit control"));
}

}  // namespace
}  // namespace qova::e2e
