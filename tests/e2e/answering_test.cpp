// qova's windows answer the system however long nobody touches them: a
// cabinet plays for hours with no window message, and the system passes its
// broadcasts (a display change among them) by a window it counts as not
// responding.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"

namespace qova::e2e {
namespace {

struct WindowsOf {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK AddWindowOf(HWND w, LPARAM lp) {
  auto* of = reinterpret_cast<WindowsOf*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(w, &pid);
  if (pid == of->pid) of->found.push_back(w);
  return TRUE;
}

// The top-level windows of process `pid`.
std::vector<HWND> TopLevelWindowsOf(DWORD pid) {
  WindowsOf of{pid, {}};
  ::EnumWindows(AddWindowOf, reinterpret_cast<LPARAM>(&of));
  return of.found;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

class AnsweringRun : public CabinetTest {};

TEST_F(AnsweringRun, AfterAMinuteOfPlayWithNoWindowMessageQovaAnswersAndFollowsADisplayChange) {
  cfg.at(SettingsField::ExtraLives) = " 5 ";
  cab.Write("qova.cfg", cfg.Bytes());
  HANDLE qova = cab.StartQova();
  ASSERT_TRUE(qova);
  Game game = WaitForAttachedGame(5);
  ASSERT_TRUE(game) << "qova took the game over";
  const HWND main = ::FindWindowA("QovaMain", nullptr);
  ASSERT_TRUE(main);
  const std::vector<HWND> windows = TopLevelWindowsOf(::GetProcessId(qova));
  ASSERT_FALSE(windows.empty());
  // The game has the front; from here on nothing is said to qova's windows
  // (the looks below send no message).
  ::SetForegroundWindow(game.window);
  ASSERT_TRUE(WaitFor([&] { return ::GetForegroundWindow() == game.window; }, 3000));

  // The system counts a window as not responding once its thread has not
  // looked at its queue for 5 s: a minute leaves no doubt.
  auto hung = [&] {
    for (HWND w : windows)
      if (::IsHungAppWindow(w)) return true;
    return false;
  };
  const DWORD since = ::GetTickCount();
  EXPECT_FALSE(WaitFor(hung, 60000)) << "qova's windows count as not responding after "
                                      << ::GetTickCount() - since << " ms of play";
  // And the tick went on all along: it puts back into InputBits the mask a
  // word the game changed should hold, 0 with no control key held.
  ASSERT_TRUE(game.client->set_cell<std::int16_t>(standin::cell::kInputBits, 0x10));
  EXPECT_TRUE(WaitFor([&] { return game.InputBits() == 0; }, 1000)) << "the tick still runs";

  // The system's broadcast of a display change reaches it: within 2 s the
  // log says so and the game is placed on the new screen.
  DisplayModeBack mode_back;
  ASSERT_EQ(ChangeScreenMode(1280, 720), DISP_CHANGE_SUCCESSFUL);
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1280);
  const DWORD changed = ::GetTickCount();
  RECT main_at{}, game_at{};
  const bool followed = WaitFor([&] {
    ::GetWindowRect(main, &main_at);
    ::GetWindowRect(game.window, &game_at);
    const int w = game_at.right - game_at.left, h = game_at.bottom - game_at.top;
    return Logged("display: the screen changed, now 1280x720") && main_at.left == 0 && main_at.top == 0 &&
           main_at.right == 1280 && main_at.bottom == 720 && h <= 720 &&
           std::abs(game_at.left - (1280 - w) / 2) <= 1 && std::abs(game_at.top - (720 - h) / 2) <= 1;
  }, 2000);
  EXPECT_TRUE(followed) << "after " << ::GetTickCount() - changed << " ms: the display line "
                        << (Logged("display: the screen changed, now 1280x720") ? "is" : "is not")
                        << " in qova.log, the backdrop is at " << Text(main_at) << ", the game at " << Text(game_at);
  EXPECT_FALSE(hung());
}

}  // namespace
}  // namespace qova::e2e
