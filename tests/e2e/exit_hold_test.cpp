// Hold to exit with the real qova.exe and the stand-in game under Wine: a
// tap of Escape leaves the cabinet running, a hold of 2.5 s ends it, and the
// bar fills on the backdrop meanwhile.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/picture.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/game.h"
#include "tests/e2e/screenshot.h"

namespace qova::e2e {
namespace {

constexpr std::int16_t kLives = 5;  // written at attachment: the sign that it is over

Colour Of(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Where the screen shows the bar, off the game's window: the box around the
// track's colour, and around the held part's.
struct BarOnScreen {
  RECT track{}, filled{};
  bool Seen() const { return !::IsRectEmpty(&track) && !::IsRectEmpty(&filled); }
};

BarOnScreen FindBar(HWND game) {
  RECT window{};
  ::GetWindowRect(game, &window);
  Screenshot shot;
  BarOnScreen bar;
  auto grow = [](RECT& box, int x, int y) {
    if (::IsRectEmpty(&box)) box = {x, y, x + 1, y + 1};
    else box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                std::max<LONG>(box.bottom, y + 1)};
  };
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      if (x >= window.left && x < window.right && y >= window.top && y < window.bottom) continue;
      const Colour c = shot.At(x, y);
      if (Near(c, Of(win32::Picture::kBarFilled), 24)) grow(bar.filled, x, y);
      else if (Near(c, Of(win32::Picture::kBarTrack), 24)) grow(bar.track, x, y);
    }
  // The whole bar is the track's part and the held part together.
  ::UnionRect(&bar.track, &bar.track, &bar.filled);
  return bar;
}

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
  ASSERT_TRUE(HoldKeyOnMainWindow("Escape", 2.5));
  // The bar as the screen shows it, found by its colours off the game's
  // window: where it lies and how it fills, from two looks.
  auto area = [](const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); };
  std::vector<BarOnScreen> looks;
  WaitFor([&] {
    const BarOnScreen seen = FindBar(g.window);
    if (seen.Seen() && (looks.empty() || area(seen.filled) > area(looks.back().filled))) looks.push_back(seen);
    return looks.size() >= 2;
  }, 2500);
  ASSERT_GE(looks.size(), 2u) << "the bar is not seen filling";
  const RECT& whole = looks.back().track;
  const RECT& filled = looks.back().filled;
  RECT overlap{}, near_game = game;
  ::InflateRect(&near_game, 1, 1);
  EXPECT_FALSE(::IntersectRect(&overlap, &whole, &near_game))
      << "the bar " << RectText(whole) << " is clear of the game at " << RectText(game);
  const bool upright = whole.bottom - whole.top > whole.right - whole.left;
  EXPECT_GE(upright ? whole.bottom - whole.top : whole.right - whole.left, 100) << RectText(whole);
  // It fills from its start: the bottom of an upright bar, the left of one
  // across.
  if (upright)
    EXPECT_TRUE(filled.bottom == whole.bottom && filled.top > whole.top) << RectText(filled) << " of " << RectText(whole);
  else
    EXPECT_TRUE(filled.left == whole.left && filled.right < whole.right) << RectText(filled) << " of " << RectText(whole);
  ASSERT_TRUE(Ends(qova, 10000)) << cab.Read("qova.log");
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
  EXPECT_TRUE(Logged("end: the exit control"));
  EXPECT_TRUE(TaskbarVisible());
}

// A cocktail table: while player 2 is up the bar is the one player 1 sees,
// turned half around with the game's picture, and fills from its far end.
TEST_F(HeldExit, TheBarTurnsWithThePictureForPlayer2) {
  cfg.at(SettingsField::ExtraLives) = " 5 ";
  cfg.at(SettingsField::ExitHoldMs) = "6000";
  cfg.at(SettingsField::Cocktail) = "True";
  cab.Write("qova.cfg", cfg.Bytes());
  qova = cab.StartQova();
  Game g = WaitForAttachedGame(kLives);
  ASSERT_TRUE(g);
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  auto LetGo = [&] {
    const std::string log = cab.Read("qova.log");
    int n = 0;
    for (std::size_t at = 0; (at = log.find("exit hold: the exit control was let go after", at)) != std::string::npos; ++at)
      ++n;
    return n;
  };

  BarOnScreen bars[2];
  for (const std::uint8_t player : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(player == 0 ? "player 1 up" : "player 2 up");
    ASSERT_TRUE(g.client->set_cell<std::uint8_t>(standin::cell::kActivePlayer, player));
    ASSERT_TRUE(WaitFor([&] { return g.client->cell<std::uint8_t>(standin::cell::kScreenRotation) == (player ? 128 : 0); },
                        3000));
    // A third of the way and more (from 2 s on): both of the bar's colours
    // show, for a second and a half, long enough for a slow screenshot.
    ASSERT_TRUE(HoldKeyOnMainWindow("Escape", 3.5));
    ASSERT_TRUE(WaitFor([&] {
      bars[player] = FindBar(g.window);
      const RECT& t = bars[player].track;
      const RECT& f = bars[player].filled;
      return bars[player].Seen() && (f.right - f.left) * (f.bottom - f.top) * 3 >= (t.right - t.left) * (t.bottom - t.top);
    }, 5000)) << "the bar fills";
    ASSERT_TRUE(WaitFor([&] { return LetGo() == player + 1; }, 10000)) << cab.Read("qova.log");
    ASSERT_TRUE(WaitFor([&] { return !FindBar(g.window).Seen(); }, 3000)) << "let go, the bar goes";
  }
  const RECT& t1 = bars[0].track;
  const RECT& t2 = bars[1].track;
  const RECT turned{width - t1.right, height - t1.bottom, width - t1.left, height - t1.top};
  EXPECT_LE(std::abs(t2.left - turned.left) + std::abs(t2.top - turned.top) + std::abs(t2.right - turned.right) +
                std::abs(t2.bottom - turned.bottom),
            4)
      << "player 2's bar " << RectText(t2) << ", player 1's turned " << RectText(turned);
  // Player 1's fills from the left or from the bottom, player 2's from the
  // other end.
  const RECT& f1 = bars[0].filled;
  const RECT& f2 = bars[1].filled;
  if (t1.right - t1.left > t1.bottom - t1.top) {
    EXPECT_TRUE(f1.left == t1.left && f1.right < t1.right) << RectText(f1) << " of " << RectText(t1);
    EXPECT_TRUE(f2.right == t2.right && f2.left > t2.left) << RectText(f2) << " of " << RectText(t2);
  } else {
    EXPECT_TRUE(f1.bottom == t1.bottom && f1.top > t1.top) << RectText(f1) << " of " << RectText(t1);
    EXPECT_TRUE(f2.top == t2.top && f2.bottom < t2.bottom) << RectText(f2) << " of " << RectText(t2);
  }
  ASSERT_TRUE(HoldKeyOnMainWindow("Escape", 7.0));
  ASSERT_TRUE(Ends(qova, 20000)) << cab.Read("qova.log");
  EXPECT_EQ(ExitCodeOf(qova), Exit(ExitCode::kOrderly));
}

}  // namespace
}  // namespace qova::e2e
