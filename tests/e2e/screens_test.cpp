// The cabinet on a desktop of two monitors of different sizes: an X server
// of two screens joined by Xinerama, without Wine's virtual desktop, so
// that each is a monitor of its own (ctest runs these alone, as TwoScreens).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "tests/e2e/cabinet.h"

namespace qova::e2e {
namespace {

BOOL CALLBACK AddMonitorRect(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoA(monitor, &info)) reinterpret_cast<std::vector<MONITORINFO>*>(list)->push_back(info);
  return TRUE;
}

std::vector<MONITORINFO> MonitorRects() {
  std::vector<MONITORINFO> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitorRect, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(TwoScreens, TheBackdropAndTheGameGoOnTheMonitorTheSettingsChoose) {
  const std::vector<MONITORINFO> monitors = MonitorRects();
  ASSERT_EQ(monitors.size(), 2u) << "the desktop has two monitors";
  RECT primary{}, second{};
  for (const MONITORINFO& m : monitors) (m.dwFlags & MONITORINFOF_PRIMARY ? primary : second) = m.rcMonitor;
  ASSERT_EQ(second.right - second.left, 1280);
  ASSERT_EQ(second.bottom - second.top, 1024);

  struct Case {
    const char* name;
    std::string screen;
    RECT on;
  } cases[] = {
      {"the second monitor by its size", "1280x1024", second},
      {"no choice: the primary", "", primary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cabinet::KillGames();
    Cabinet cab;
    cab.InstallGameAndFrontEnd();
    Config cfg;
    cfg.at(SettingsField::Screen) = c.screen;
    cab.Write("qova.cfg", cfg.Bytes());
    HANDLE qova = cab.StartQova();
    ASSERT_TRUE(qova);
    HWND main = nullptr, game = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      main = ::FindWindowA("QovaMain", nullptr);
      game = ::FindWindowA("RAROD Test Shell", nullptr);
      return main && game && (::GetWindowLongA(game, GWL_STYLE) & WS_CAPTION) == 0;
    }, 20000)) << "qova's backdrop and the attached game";
    RECT main_at{}, game_at{};
    // The attachment's last step is the game's place: wait for it to settle.
    EXPECT_TRUE(WaitFor([&] {
      ::GetWindowRect(main, &main_at);
      ::GetWindowRect(game, &game_at);
      const int cx = (game_at.left + game_at.right) / 2, cy = (game_at.top + game_at.bottom) / 2;
      return ::EqualRect(&main_at, &c.on) && std::abs(cx - (c.on.left + c.on.right) / 2) <= 1 &&
             std::abs(cy - (c.on.top + c.on.bottom) / 2) <= 1;
    }, 5000)) << "the backdrop is at " << Text(main_at) << " and the game at " << Text(game_at) << ", not on "
              << Text(c.on);
    ::TerminateProcess(qova, 1);
    ::WaitForSingleObject(qova, 5000);
  }
}

}  // namespace
}  // namespace qova::e2e
