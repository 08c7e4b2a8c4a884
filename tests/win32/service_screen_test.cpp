// The service menu's window against the real system: a view handed over
// from another thread (as the tick's) is drawn over a full-screen window
// that keeps the front, at the layout's place and text size, from 640x480
// to 3840x2160, and is gone again once hidden. Judged from screenshots.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control/service_layout.h"
#include "platform/win32/service_screen.h"
#include "tests/e2e/screenshot.h"

namespace qova::win32 {
namespace {

using e2e::Colour;
using e2e::Near;
using e2e::Screenshot;

Colour Of(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }
// The window behind the menu: a colour no part of the panel has.
constexpr COLORREF kGameColour = RGB(20, 160, 60);
constexpr int kTolerance = 24;

// Keeps handling this thread's window messages until `done` holds or `ms`
// pass; the service window is drawn by this thread.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&m);
      ::DispatchMessageA(&m);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A call made on a thread of its own, as the tick's thread makes it.
void FromAnotherThread(const std::function<void()>& call) { std::thread(call).join(); }

LRESULT CALLBACK GameProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) {
    RECT r;
    ::GetClientRect(w, &r);
    HBRUSH b = ::CreateSolidBrush(kGameColour);
    ::FillRect(reinterpret_cast<HDC>(wp), &r, b);
    ::DeleteObject(b);
    return 1;
  }
  return ::DefWindowProcA(w, msg, wp, lp);
}

// A full-screen window in front, as the game's is, and a hidden one owning
// the service window, as qova's main window does.
class ServiceScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = GameProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "ServiceScreenTestGame";
    ::RegisterClassA(&wc);
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.lpszClassName = "ServiceScreenTestOwner";
    ::RegisterClassA(&wc);
    owner_ = ::CreateWindowExA(0, "ServiceScreenTestOwner", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_TRUE(owner_);
    ASSERT_TRUE(screen_.Open(wc.hInstance, owner_, ::LoadCursorA(nullptr, IDC_ARROW)));
  }
  void TearDown() override {
    if (game_) ::DestroyWindow(game_);
    if (owner_) ::DestroyWindow(owner_);
    ::ChangeDisplaySettingsA(nullptr, 0);
  }

  // The game's window over the whole screen, in front.
  void ShowGame() {
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    if (!game_)
      game_ = ::CreateWindowExA(0, "ServiceScreenTestGame", "game", WS_POPUP, 0, 0, w, h, nullptr, nullptr,
                                ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(game_);
    ::SetWindowPos(game_, HWND_TOP, 0, 0, w, h, SWP_SHOWWINDOW);
    ::SetForegroundWindow(game_);
    ASSERT_TRUE(PumpUntil([&] {
      Screenshot shot;
      return ::GetForegroundWindow() == game_ && Near(shot.At(w / 2, h / 2), Of(kGameColour), kTolerance);
    })) << "the game's window did not come to the front";
  }

  // Where the panel's amber frame lies in a screenshot, found along the
  // middle row and column of `screen`; nullopt when it is not there.
  static std::optional<Rect> FrameIn(const Screenshot& shot, const Rect& screen) {
    const Colour amber = Of(ServiceScreen::kAmber);
    const int mid_y = (screen.top + screen.bottom) / 2, mid_x = (screen.left + screen.right) / 2;
    Rect r{-1, -1, -1, -1};
    for (int x = screen.left; x < screen.right; ++x)
      if (Near(shot.At(x, mid_y), amber, kTolerance)) {
        if (r.left < 0) r.left = x;
        r.right = x + 1;
      }
    for (int y = screen.top; y < screen.bottom; ++y)
      if (Near(shot.At(mid_x, y), amber, kTolerance)) {
        if (r.top < 0) r.top = y;
        r.bottom = y + 1;
      }
    if (r.left < 0 || r.top < 0) return std::nullopt;
    return r;
  }

  // The rows of `band` (in screen pixels) holding light text, between x0 and x1.
  static std::optional<std::pair<int, int>> InkRows(const Screenshot& shot, const Rect& band, int x0, int x1) {
    std::optional<std::pair<int, int>> rows;
    for (int y = band.top; y < band.bottom; ++y)
      for (int x = x0; x < x1; ++x) {
        const Colour c = shot.At(x, y);
        if (c.r + c.g + c.b > 3 * 150) {
          if (!rows) rows = {y, y + 1};
          rows->second = y + 1;
          break;
        }
      }
    return rows;
  }

  void CheckSizeOn(const Rect& screen);

  HWND owner_ = nullptr;
  HWND game_ = nullptr;
  ServiceScreen screen_;
};

ServiceView PageList(int chosen) {
  ServiceView v;
  v.title = "Service";
  const char* pages[] = {"Dip switches", "Audits", "Input test", "System"};
  for (int i = 0; i < 4; ++i) v.lines.push_back({pages[i], "", "", i == chosen});
  v.hint = "Up/Down: choose   Jump: open   Fix It: close";
  return v;
}

Rect Offset(const Rect& r, const Rect& by) { return {r.left + by.left, r.top + by.top, r.right + by.left, r.bottom + by.top}; }

TEST_F(ServiceScreenTest, ShownOverTheGameWithoutTakingTheFrontAndGoneOnceHidden) {
  ShowGame();
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  // The cabinet's monitor as a part of the desktop, not at its corner.
  const Rect screen{w / 4, h / 8, w / 4 + w / 2, h / 8 + h * 3 / 4};
  const ServiceLayout layout = LayOutService(screen, PageList(0));
  FromAnotherThread([&] { screen_.ShowService(screen, PageList(0)); });
  std::optional<Rect> frame;
  ASSERT_TRUE(PumpUntil([&] { return (frame = FrameIn(Screenshot(), screen)).has_value(); }))
      << "the panel never appeared";
  ASSERT_TRUE(PumpUntil([&] { return FrameIn(Screenshot(), screen) == layout.panel; }))
      << "the panel is not at the layout's place";
  EXPECT_EQ(::GetForegroundWindow(), game_) << "the menu took the front from the game";
  EXPECT_EQ(::GetActiveWindow(), game_);
  const POINT middle{(layout.panel.left + layout.panel.right) / 2, (layout.panel.top + layout.panel.bottom) / 2};
  EXPECT_EQ(::WindowFromPoint(middle), screen_.window());

  Screenshot shot;
  // Around the panel, the game; inside it, the dark panel and the chosen
  // line inverted, from its band's left edge.
  EXPECT_TRUE(Near(shot.At(layout.panel.left - 4, middle.y), Of(kGameColour), kTolerance));
  EXPECT_TRUE(Near(shot.At(middle.x, layout.panel.bottom + 4), Of(kGameColour), kTolerance));
  const Rect first = Offset(layout.lines[0], layout.panel), second = Offset(layout.lines[1], layout.panel);
  EXPECT_TRUE(Near(shot.At(first.left + 2, (first.top + first.bottom) / 2), Of(ServiceScreen::kChosenBand), kTolerance));
  EXPECT_TRUE(Near(shot.At(second.left + 2, (second.top + second.bottom) / 2), Of(ServiceScreen::kPanel), kTolerance));
  // The words of the second line, light on the panel.
  EXPECT_TRUE(InkRows(shot, second, second.left + layout.margin, (second.left + second.right) / 2).has_value());

  // The cursor moves: the same window, the band on the next line.
  FromAnotherThread([&] { screen_.ShowService(screen, PageList(1)); });
  EXPECT_TRUE(PumpUntil([&] {
    Screenshot s;
    return Near(s.At(second.left + 2, (second.top + second.bottom) / 2), Of(ServiceScreen::kChosenBand), kTolerance) &&
           Near(s.At(first.left + 2, (first.top + first.bottom) / 2), Of(ServiceScreen::kPanel), kTolerance);
  })) << "the chosen line did not move";
  EXPECT_EQ(FrameIn(Screenshot(), screen), layout.panel);
  EXPECT_EQ(::GetForegroundWindow(), game_);

  FromAnotherThread([&] { screen_.HideService(); });
  EXPECT_TRUE(PumpUntil([&] {
    Screenshot s;
    return Near(s.At(middle.x, middle.y), Of(kGameColour), kTolerance) && !FrameIn(s, screen);
  })) << "the panel is still on the screen";
  EXPECT_FALSE(::IsWindowVisible(screen_.window()));
  EXPECT_EQ(::GetForegroundWindow(), game_);
}

// A question wider than the panel is drawn whole, never cut: at a smaller
// size that holds it, its words stand lower than a short question's; too
// long for the smallest, it is broken into lines. Always inside the
// panel's margins.
TEST_F(ServiceScreenTest, ALongQuestionIsDrawnWholeSmallerOrOnTwoLines) {
  ShowGame();
  const Rect screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  enum class Drawn { kAsIs, kSmaller, kOnTwoLines };
  struct Asked {
    const char* question;
    Drawn drawn;
    int height = 0;  // of its amber words, in pixels
  };
  Asked asked[] = {{"Start again? Jump: yes", Drawn::kAsIs},
                   {"Start the game again now? Jump again: yes, else no", Drawn::kSmaller},
                   {"Start the game again? Jump again: yes, any other control: no, and the game goes on as it was",
                    Drawn::kOnTwoLines}};
  for (Asked& a : asked) {
    SCOPED_TRACE(a.question);
    ServiceView view = PageList(0);
    view.message = a.question;
    const ServiceLayout layout = LayOutService(screen, view);
    const Rect row = Offset(layout.message, layout.panel);
    screen_.ShowService(screen, view);
    // Amber words on the panel, read in the question's row and the gaps beside it.
    const Rect around{row.left + layout.border, row.top - layout.line_font / 2, row.right - layout.border,
                      row.bottom + layout.line_font / 2};
    std::optional<Rect> ink;
    auto look = [&] {
      Screenshot shot;
      ink.reset();
      for (int y = around.top; y < around.bottom; ++y)
        for (int x = around.left; x < around.right; ++x)
          if (Near(shot.At(x, y), Of(ServiceScreen::kAmber), 60)) {
            if (!ink) ink = Rect{x, y, x + 1, y + 1};
            ink->left = std::min(ink->left, x);
            ink->right = std::max(ink->right, x + 1);
            ink->bottom = y + 1;
          }
      return FrameIn(shot, screen) == layout.panel && ink.has_value();
    };
    ASSERT_TRUE(PumpUntil(look)) << "no question on the panel";
    // Looked at once more, in case the first look came between two paints.
    ASSERT_TRUE(PumpUntil(look));
    EXPECT_GE(ink->left, row.left + layout.margin);
    EXPECT_LE(ink->right, row.right - layout.margin);
    EXPECT_GT(ink->top, around.top);
    EXPECT_LT(ink->bottom, around.bottom);
    a.height = ink->bottom - ink->top;
  }
  const int one_line = asked[0].height;
  for (const Asked& a : asked) {
    SCOPED_TRACE(std::string(a.question) + ": " + std::to_string(a.height) + " against " + std::to_string(one_line));
    if (a.drawn == Drawn::kSmaller) {
      EXPECT_LT(a.height * 100, one_line * 95);
      EXPECT_GT(a.height * 100, one_line * 50);
    }
    if (a.drawn == Drawn::kOnTwoLines) {
      EXPECT_GT(a.height * 100, one_line * 120);
    }
  }
}

// The text's size follows the screen's height: the chosen band is a line of
// the layout high, and the words in a line stand about a character height.
void ServiceScreenTest::CheckSizeOn(const Rect& screen) {
  ShowGame();
  const ServiceView view = PageList(0);
  const ServiceLayout layout = LayOutService(screen, view);
  screen_.ShowService(screen, view);
  ASSERT_TRUE(PumpUntil([&] { return FrameIn(Screenshot(), screen) == layout.panel; }))
      << "the panel is not at the layout's place";
  Screenshot shot;
  // The band, read down its left edge.
  const Rect band = Offset(layout.lines[0], layout.panel);
  int top = -1, bottom = -1;
  for (int y = layout.panel.top; y < layout.panel.bottom; ++y)
    if (Near(shot.At(band.left + 1, y), Of(ServiceScreen::kChosenBand), kTolerance)) {
      if (top < 0) top = y;
      bottom = y + 1;
    }
  EXPECT_EQ(top, band.top);
  EXPECT_EQ(bottom, band.bottom);
  // "Input test": a capital and letters that reach below the line.
  const Rect line = Offset(layout.lines[2], layout.panel);
  const auto ink = InkRows(shot, line, line.left + layout.margin, (line.left + line.right) / 2);
  ASSERT_TRUE(ink.has_value());
  const int ink_height = ink->second - ink->first;
  EXPECT_GE(ink_height * 10, layout.line_font * 7) << ink_height << " of " << layout.line_font;
  EXPECT_LE(ink_height * 10, layout.line_font * 11) << ink_height << " of " << layout.line_font;
  screen_.HideService();
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(screen_.window()); }));
}

TEST_F(ServiceScreenTest, TheTextsSizeFollowsTheScreensHeight) {
  struct Mode {
    int width, height;
  };
  for (const Mode mode : {Mode{640, 480}, Mode{1920, 1080}}) {
    SCOPED_TRACE(std::to_string(mode.width) + "x" + std::to_string(mode.height));
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmPelsWidth = static_cast<DWORD>(mode.width);
    dm.dmPelsHeight = static_cast<DWORD>(mode.height);
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    ASSERT_EQ(::ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    ASSERT_TRUE(PumpUntil([&] { return ::GetSystemMetrics(SM_CYSCREEN) == mode.height; }));
    CheckSizeOn({0, 0, mode.width, mode.height});
  }
}

// Wine's virtual desktop offers no mode larger than its X screen: this one
// runs on an X screen of 3840x2160 of its own (tests/win32/CMakeLists.txt).
using ServiceScreenOn4K = ServiceScreenTest;
TEST_F(ServiceScreenOn4K, TheTextIsSizedForA4KTV) {
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 3840);
  ASSERT_EQ(::GetSystemMetrics(SM_CYSCREEN), 2160);
  CheckSizeOn({0, 0, 3840, 2160});
}

}  // namespace
}  // namespace qova::win32
