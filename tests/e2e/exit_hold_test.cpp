// Hold to exit with the real qova.exe and the stand-in game under Wine: a
// tap of Escape leaves the cabinet running, a hold of 2.5 s ends it, and the
// bar fills on the backdrop meanwhile.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "control/exit_hold.h"
#include "platform/win32/picture.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"
#include "tests/e2e/screenshot.h"

namespace qova::e2e {
namespace {

constexpr std::int16_t kLives = 5;  // written at attachment: the sign that it is over

Colour Of(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

class HeldExit : public CabinetTest {
 protected:
  ~HeldExit() override {
    if (qova && ::WaitForSingleObject(qova, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(qova, 0);
      ::WaitForSingleObject(qova, 5000);
    }
  }
  HANDLE qova = nullptr;
};

TEST_F(HeldExit, ATapLeavesTheCabinetRunningAndAHoldFillsTheBarAndEndsIt) {
  cfg.at(SettingsField::ExtraLives) = " 5 ";
  cfg.at(SettingsField::ExitHoldMs) = "2000";
  cab.Write("qova.cfg", cfg.Bytes());
  qova = cab.StartQova();
  Game g = WaitForAttachedGame(kLives);
  ASSERT_TRUE(g);

  ASSERT_TRUE(KeysToMainWindow("Escape"));
  ASSERT_TRUE(WaitFor([&] { return Logged("exit hold: the exit control was let go after"); }, 10000))
      << "the tap was seen: " << cab.Read("qova.log");
  EXPECT_EQ(::WaitForSingleObject(qova, 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "the cabinet runs on";
  EXPECT_FALSE(Logged("end: "));

  RECT game{};
  ASSERT_TRUE(::GetWindowRect(g.window, &game));
  const ScreenSize screen{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  const ExitBar bar = PlaceExitBar(screen, Rect{game.left, game.top, game.right, game.bottom});
  // A point near where the bar starts to fill, and one near its far end.
  const Rect& t = bar.track;
  const int mid_x = (t.left + t.right) / 2, mid_y = (t.top + t.bottom) / 2;
  const POINT start = bar.upright ? POINT{mid_x, t.bottom - (t.bottom - t.top) / 10}
                                  : POINT{t.left + (t.right - t.left) / 10, mid_y};
  const POINT end = bar.upright ? POINT{mid_x, t.top + 2} : POINT{t.right - 2, mid_y};

  ASSERT_TRUE(HoldKeyOnMainWindow("Escape", 2.5));
  bool filling = false;
  Colour seen_start, seen_end;
  WaitFor([&] {
    Screenshot shot;
    seen_start = shot.At(start.x, start.y);
    seen_end = shot.At(end.x, end.y);
    filling = Near(seen_start, Of(win32::Picture::kBarFilled), 24) && Near(seen_end, Of(win32::Picture::kBarTrack), 24);
    return filling;
  }, 2000);
  EXPECT_TRUE(filling) << "the bar fills in the margin: " << Text(seen_start) << " at its start, " << Text(seen_end)
                       << " at its end";
  ASSERT_TRUE(Ends(qova, 10000)) << cab.Read("qova.log");
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Logged("end: the exit control"));
  EXPECT_TRUE(TaskbarVisible());
}

}  // namespace
}  // namespace qova::e2e
