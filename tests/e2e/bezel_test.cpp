// The bezel backdrop as it shows on Wine's virtual desktop: real JPEG files
// in a cabinet, qova and the stand-in game running, pixels read back from a
// screenshot of the whole screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "standin/probe_client.h"
#include "tests/e2e/cabinet.h"
#include "tests/e2e/screenshot.h"

namespace qova::e2e {
namespace {

// A picture as bezel_pictures.cmake draws it: a grid of solid cells.
struct Grid {
  const char* file;  // in bin\bezel-pictures
  int width, height;
  std::vector<int> xs, ys;                 // where the cells split
  std::vector<std::vector<Colour>> cells;  // by row, then column
};
const Grid kQuadBaseline{"quad-baseline.jpg", 1600, 1200, {800}, {600},
                         {{{220, 30, 30}, {30, 200, 60}}, {{230, 210, 40}, {40, 60, 220}}}};
const Grid kQuadProgressive{"quad-progressive.jpg", 1600, 1200, {800}, {600}, kQuadBaseline.cells};
const Grid kBands{"bands-progressive.jpg", 1200, 1600, {600}, {600, 1000},
                  {{{40, 210, 230}, {220, 40, 200}}, {{240, 140, 20}, {120, 40, 160}}, {{235, 235, 235}, {20, 140, 140}}}};
constexpr const char* kDecoy = "decoy-baseline.jpg";

// The same grid turned half around: the cells in reverse order both ways,
// the splits mirrored.
Grid HalfAround(const Grid& g) {
  Grid turned{g.file, g.width, g.height, {}, {}, {}};
  for (auto x = g.xs.rbegin(); x != g.xs.rend(); ++x) turned.xs.push_back(g.width - *x);
  for (auto y = g.ys.rbegin(); y != g.ys.rend(); ++y) turned.ys.push_back(g.height - *y);
  for (auto row = g.cells.rbegin(); row != g.cells.rend(); ++row) turned.cells.emplace_back(row->rbegin(), row->rend());
  return turned;
}

std::string PictureFile(const std::string& name) { return BinFolder() + "\\bezel-pictures\\" + name; }

// What one look at the screen found on the backdrop: the points that could
// be judged (the game's window hides some) and those that were wrong.
struct Look {
  int on_picture = 0, off_picture = 0;
  std::vector<std::string> wrong;
  bool Good() const { return wrong.empty(); }
};

constexpr int kTolerance = 40;

// What the bezel `grid` drawn at `place` shows at x, y: black off the
// picture, its cell's colour on it; nullopt next to an edge or a cell
// boundary, which scaling and JPEG blur. `on` tells which.
std::optional<Colour> BezelColourAt(const Grid& grid, RECT place, int x, int y, bool* on) {
  constexpr int kEdge = 4, kBoundary = 16;
  if (std::abs(x - place.left) < kEdge || std::abs(x - place.right) < kEdge || std::abs(y - place.top) < kEdge ||
      std::abs(y - place.bottom) < kEdge)
    return std::nullopt;
  *on = x >= place.left && x < place.right && y >= place.top && y < place.bottom;
  if (!*on) return kBlack;
  const double sx = static_cast<double>(place.right - place.left) / grid.width;
  const double sy = static_cast<double>(place.bottom - place.top) / grid.height;
  const double px = (x + 0.5 - place.left) / sx, py = (y + 0.5 - place.top) / sy;
  std::size_t col = 0, row = 0;
  bool by_boundary = false;
  for (int split : grid.xs) {
    by_boundary = by_boundary || std::abs(px - split) * sx < kBoundary;
    if (px >= split) ++col;
  }
  for (int split : grid.ys) {
    by_boundary = by_boundary || std::abs(py - split) * sy < kBoundary;
    if (py >= split) ++row;
  }
  if (by_boundary) return std::nullopt;
  return grid.cells[row][col];
}

// Judges a grid of points on the main window against the bezel `grid` drawn
// at `place` (no bezel when `grid` is null: all black). Points next to an
// edge or a cell boundary are left out: scaling and JPEG blur them.
Look LookAtBackdrop(HWND main, const Grid* grid, RECT place) {
  constexpr int kStep = 24;
  Screenshot shot;
  Look look;
  for (int y = kStep / 2; y < shot.height(); y += kStep) {
    for (int x = kStep / 2; x < shot.width(); x += kStep) {
      if (::WindowFromPoint(POINT{x, y}) != main) continue;
      Colour want = kBlack;
      bool on = false;
      if (grid) {
        const std::optional<Colour> at = BezelColourAt(*grid, place, x, y, &on);
        if (!at) continue;
        want = *at;
      }
      Colour got = shot.At(x, y);
      on ? ++look.on_picture : ++look.off_picture;
      if (!Near(got, want, kTolerance)) {
        if (look.wrong.size() < 8)
          look.wrong.push_back("at " + std::to_string(x) + "," + std::to_string(y) + " want " + Text(want) + " got " +
                               Text(got));
      }
    }
  }
  return look;
}

struct WindowSearch {
  DWORD pid;
  const char* window_class;
  const char* title;
  HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND w, LPARAM lp) {
  auto* want = reinterpret_cast<WindowSearch*>(lp);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(w, &owner);
  char cls[64] = {};
  ::GetClassNameA(w, cls, sizeof cls);
  if (owner != want->pid || !::IsWindowVisible(w)) return TRUE;
  if (want->window_class && std::string(cls) != want->window_class) return TRUE;
  if (want->title && WindowText(w) != want->title) return TRUE;
  want->found = w;
  return FALSE;
}

// The first visible top-level window of process `pid` with this class
// (null: any) and title (null: any).
HWND WindowOf(DWORD pid, const char* window_class, const char* title) {
  WindowSearch search{pid, window_class, title};
  ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND GameWindow() { return ::FindWindowA("RAROD Test Shell", nullptr); }

// Whether `a` lies above `b` in the window order.
bool Above(HWND a, HWND b) {
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w == a) return true;
    if (w == b) return false;
  }
  return false;
}

void Click(POINT p) {
  ::SetCursorPos(p.x, p.y);
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, input, sizeof(INPUT));
}

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The top of the stacking order, foreground window starred, for messages.
std::string Stack() {
  std::string out;
  int n = 0;
  for (HWND w = ::GetTopWindow(nullptr); w && n < 12; w = ::GetWindow(w, GW_HWNDNEXT), ++n) {
    char cls[64] = "", title[64] = "";
    ::GetClassNameA(w, cls, sizeof cls);
    ::GetWindowTextA(w, title, sizeof title);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    out += std::string(w == ::GetForegroundWindow() ? "* " : "  ") + cls + " \"" + title + "\" pid " +
           std::to_string(pid) + (::IsWindowVisible(w) ? "" : " hidden") + "\n";
  }
  return out;
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// One cabinet with qova in game mode.
class BezelRun {
 public:
  BezelRun(const char* rotation, const char* fullscreen, const char* zoom) {
    cab_.InstallGameAndFrontEnd();
    config_.at(SettingsField::Rotation) = rotation;
    config_.at(SettingsField::Fullscreen) = fullscreen;
    config_.at(SettingsField::BezelZoom) = zoom;
    cab_.Write("qova.cfg", config_.Bytes());
  }
  ~BezelRun() {
    // A qova that is ended by force cannot show the taskbar again.
    if (qova_) ::TerminateProcess(qova_, 1);
    if (HWND t = Taskbar()) ::ShowWindow(t, SW_SHOWNA);
  }
  BezelRun(const BezelRun&) = delete;
  BezelRun& operator=(const BezelRun&) = delete;

  Cabinet& cabinet() { return cab_; }
  void Setting(SettingsField field, const std::string& value) {
    config_.at(field) = value;
    cab_.Write("qova.cfg", config_.Bytes());
  }
  void Picture(const std::string& from, const std::string& as) {
    ASSERT_TRUE(::CopyFileA(PictureFile(from).c_str(), cab_.Path(as).c_str(), FALSE)) << from;
  }
  void Start() {
    qova_ = cab_.StartQova();
    pid_ = ::GetProcessId(qova_);
  }
  HANDLE process() const { return qova_; }
  HWND QovaMessage() const { return WindowOf(pid_, "#32770", nullptr); }
  HWND MainWindow() const { return WindowOf(pid_, nullptr, "Form1"); }

  // Starts qova and waits for its main window and the game's; a message box
  // from qova on the way fails the test with its text.
  bool StartAndWaitForGame() {
    Start();
    HWND box = nullptr;
    WaitFor([&] {
      box = QovaMessage();
      return box || (MainWindow() && GameWindow());
    }, 15000);
    if (box) ADD_FAILURE() << "qova says: " << MessageBoxText(box);
    return !box && MainWindow() && GameWindow();
  }

 private:
  Cabinet cab_;
  Config config_;
  HANDLE qova_ = nullptr;
  DWORD pid_ = 0;
};

TEST(BezelE2eTest, PictureShowsWhereTheGeometrySays) {
  // BezelZoom plays no part in a window's bezel; it scales the game, and is
  // kept small enough here that the game leaves most of the backdrop in view.
  struct Case {
    const char* name;
    const char* rotation;
    const char* zoom;
    std::vector<std::pair<const char*, const char*>> pictures;  // made from, named as
    const Grid* shown;
    RECT place;
  } cases[] = {
      {"1600x1200 baseline, windowed", "0", "1", {{kQuadBaseline.file, "bezel0.jpg"}, {kDecoy, "bezel.jpg"}},
       &kQuadBaseline, {240, 0, 1680, 1080}},
      {"1600x1200 progressive, windowed", "180", "1", {{kQuadProgressive.file, "bezel180.jpg"}}, &kQuadProgressive,
       {240, 0, 1680, 1080}},
      {"rotation 90 falls back to bezel.jpg", "90", ".5", {{kBands.file, "bezel.jpg"}, {kDecoy, "bezel0.jpg"}},
       &kBands, {0, -740, 1920, 1820}},
      {"no picture: black", "0", "1", {{kDecoy, "bezel-0.jpg"}}, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BezelRun run(c.rotation, "False", c.zoom);
    for (auto [from, as] : c.pictures) run.Picture(from, as);
    ASSERT_TRUE(run.StartAndWaitForGame());
    // Enough of the backdrop in view: most of the screen, and on both sides
    // of the picture's edge where it has one.
    auto enough = [&](const Look& l) {
      return l.on_picture + l.off_picture > 1000 && (!c.shown || l.on_picture > 500) &&
             (!c.shown || c.place.left <= 0 || l.off_picture > 100);
    };
    Look look;
    WaitFor([&] {
      look = LookAtBackdrop(run.MainWindow(), c.shown, c.place);
      return look.Good() && enough(look);
    });
    for (const std::string& w : look.wrong) ADD_FAILURE() << w;
    EXPECT_TRUE(enough(look)) << look.on_picture << " points on the picture and " << look.off_picture
                              << " off it could be seen";
  }
}

TEST(BezelE2eTest, GameIsRescaledForAVisibleBezel) {
  struct Case {
    const char* name;
    const char* rotation;
    const char* picture;  // named as; null: none
    std::optional<float> scale;
  } cases[] = {
      {"upright", "0", "bezel0.jpg", 1080.0f / 648.0f * 0.5f},
      {"sideways, fallback picture", "90", "bezel.jpg", 1080.0f / 488.0f * (0.5f / 3.0f * 4.0f)},
      {"no picture, windowed", "0", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BezelRun run(c.rotation, "False", ".5");
    if (c.picture) run.Picture(kQuadBaseline.file, c.picture);
    ASSERT_TRUE(run.StartAndWaitForGame());
    HWND game = GameWindow();
    standin::ProbeClient client(standin::window_pid(game));
    ASSERT_TRUE(client.ok());
    // Attachment rescales first and strips the frame after.
    ASSERT_TRUE(WaitFor([&] { return (::GetWindowLongA(game, GWL_STYLE) & WS_CAPTION) == 0; }));
    auto rescales = [&] { return client.probe_field<std::uint32_t>(offsetof(standin::Probe, rescale_count)); };
    if (c.scale) {
      ASSERT_TRUE(WaitFor([&] { return rescales() >= 1; }, 5000)) << "the game applied a new scale";
      EXPECT_FLOAT_EQ(client.probe_field<float>(offsetof(standin::Probe, rescale_last_scale)), *c.scale);
    } else {
      // A key typed at the game after attachment arrives after any key
      // attachment sent: once the game has it, a rescale would be there too.
      auto f9_presses = [&] {
        return client.probe_field<std::uint32_t>(offsetof(standin::Probe, key_down_count) + 4 * VK_F9);
      };
      ::SetForegroundWindow(game);
      ASSERT_TRUE(XKeyTo(game, "F9"));
      ASSERT_TRUE(WaitFor([&] { return f9_presses() > 0; }, 5000)) << "the game took the key";
      EXPECT_EQ(rescales(), 0u);
    }
  }
}

// A bezel zoom qova cannot read ("1,5" with a comma) is taken as 1: the game
// gets the same scale as with "1", never a scale of 0.
TEST(BezelE2eTest, BezelZoomThatCannotBeReadScalesTheGameAsOne) {
  std::vector<float> scales;
  for (const char* zoom : {"1", "1,5"}) {
    SCOPED_TRACE(zoom);
    BezelRun run("0", "False", zoom);
    run.Picture(kQuadBaseline.file, "bezel0.jpg");
    ASSERT_TRUE(run.StartAndWaitForGame());
    standin::ProbeClient client(standin::window_pid(GameWindow()));
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(WaitFor([&] { return client.probe_field<std::uint32_t>(offsetof(standin::Probe, rescale_count)) >= 1; },
                        5000))
        << "the game applied a new scale";
    scales.push_back(client.cell<float>(standin::cell::kDisplayScale));
  }
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_FLOAT_EQ(scales[0], 1080.0f / 648.0f);
  EXPECT_EQ(scales[1], scales[0]);
}

TEST(BezelE2eTest, PressOnTheBackdropRaisesTheGameWithoutMovingIt) {
  BezelRun run("0", "False", "1");
  run.Picture(kQuadBaseline.file, "bezel0.jpg");
  ASSERT_TRUE(run.StartAndWaitForGame());
  HWND main = run.MainWindow(), game = GameWindow();
  // Attachment places the game once; wait until it stays put.
  RECT before{}, now{};
  WaitFor([&] {
    ::GetWindowRect(game, &before);
    ::Sleep(300);
    ::GetWindowRect(game, &now);
    return ::EqualRect(&before, &now) != 0;
  });

  struct Case {
    const char* name;
    std::vector<POINT> candidates;  // the first one off the game's window is pressed
  } cases[] = {
      {"black backdrop", {{100, 540}, {1800, 540}, {100, 100}}},
      {"bezel picture", {{400, 300}, {1500, 900}, {400, 900}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The game's own activation from the last press can land after the
    // backdrop was raised and lift the game again; raise until it holds, so
    // that the press below is what brings the game back.
    bool lowered = WaitFor([&] {
      if (!Above(main, game)) {
        ::SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return false;
      }
      ::Sleep(250);
      return Above(main, game);
    }, 5000);
    ASSERT_TRUE(lowered) << "the game stays in front of the backdrop\n" << Stack();
    POINT press = c.candidates.front();
    for (POINT p : c.candidates)
      if (!Inside(before, p)) {
        press = p;
        break;
      }
    ASSERT_FALSE(Inside(before, press));
    Click(press);
    EXPECT_TRUE(WaitFor([&] { return Above(game, main) && ::GetForegroundWindow() == game; }, 5000))
        << "the game comes back to the front\n"
        << Stack();
    RECT after{};
    ::GetWindowRect(game, &after);
    EXPECT_TRUE(::EqualRect(&before, &after)) << Text(before) << " became " << Text(after);
  }
}

// A point of the bezel off the game's window, with its colour in each face.
struct BezelPoint {
  POINT at;
  Colour upright, turned;
};

// Points in every cell of the bezel `grid` at `place` that the main window
// shows, away from the cells' boundaries.
std::vector<BezelPoint> PointsOfTheBezel(HWND main, const Grid& grid, RECT place) {
  constexpr int kStep = 60;
  const Grid turned = HalfAround(grid);
  std::vector<BezelPoint> points;
  for (int y = kStep / 2; y < ::GetSystemMetrics(SM_CYSCREEN); y += kStep)
    for (int x = kStep / 2; x < ::GetSystemMetrics(SM_CXSCREEN); x += kStep) {
      if (::WindowFromPoint(POINT{x, y}) != main) continue;
      bool on = false;
      const std::optional<Colour> upright = BezelColourAt(grid, place, x, y, &on);
      const std::optional<Colour> half = BezelColourAt(turned, place, x, y, &on);
      if (on && upright && half) points.push_back({{x, y}, *upright, *half});
    }
  return points;
}

// What the screen showed at the bezel's points while it turned: how long
// from the game's picture turning until every point showed the new face
// (at most: from the last look that found the game's picture as it was to
// the end of the first look that found the bezel turned), and each point
// that showed neither face (black, or the desktop) meanwhile.
struct TurnSeen {
  std::optional<double> turned_within_ms;
  int looks = 0;
  std::vector<std::string> neither;
};

TurnSeen WatchTheTurn(const standin::ProbeClient& game, const std::vector<BezelPoint>& points, std::uint8_t player,
                      std::uint8_t rotation, bool to_turned) {
  TurnSeen seen;
  HDC screen = ::GetDC(nullptr);
  std::int64_t before_us = standin::qpc_now_us();
  bool rotated = false;
  game.set_cell<std::uint8_t>(standin::cell::kActivePlayer, player);
  for (const std::int64_t end = before_us + 5'000'000; standin::qpc_now_us() < end;) {
    if (!rotated) {
      if (game.cell<std::uint8_t>(standin::cell::kScreenRotation) == rotation) rotated = true;
      else before_us = standin::qpc_now_us();
    }
    std::size_t new_face = 0;
    for (const BezelPoint& p : points) {
      const COLORREF c = ::GetPixel(screen, p.at.x, p.at.y);
      const Colour got{GetRValue(c), GetGValue(c), GetBValue(c)};
      const Colour want = to_turned ? p.turned : p.upright, was = to_turned ? p.upright : p.turned;
      if (Near(got, want, kTolerance)) ++new_face;
      else if (!Near(got, was, kTolerance) && seen.neither.size() < 8)
        seen.neither.push_back("at " + std::to_string(p.at.x) + "," + std::to_string(p.at.y) + " " + Text(got) +
                               " after " + std::to_string(seen.looks) + " looks");
    }
    ++seen.looks;
    if (rotated && new_face == points.size()) {
      seen.turned_within_ms = static_cast<double>(standin::qpc_now_us() - before_us) / 1000.0;
      break;
    }
  }
  ::ReleaseDC(nullptr, screen);
  return seen;
}

// A cocktail table: while player 2 is up the game's picture is turned half
// around, and the bezel with it, for the player across the table; back for
// player 1. The game's window stays where attachment put it. The bezel
// turns within 100 ms of the game's picture, and shows no black and no
// desktop meanwhile: the turned picture was prepared before.
TEST(BezelE2eTest, CocktailModeTurnsTheBezelWithThePlayerUp) {
  BezelRun run("0", "False", "1");
  run.Setting(SettingsField::Cocktail, "True");
  run.Picture(kQuadBaseline.file, "bezel0.jpg");
  ASSERT_TRUE(run.StartAndWaitForGame());
  HWND main = run.MainWindow(), game = GameWindow();
  standin::ProbeClient client(standin::window_pid(game));
  ASSERT_TRUE(client.ok());
  // The lives setting is written near the end of attachment; the window's
  // place settles after the game applies its new scale.
  ASSERT_TRUE(WaitFor([&] { return client.cell<std::int16_t>(standin::cell::kLivesSetting) == 3; }));
  RECT placed{}, now{};
  ASSERT_TRUE(WaitFor([&] {
    ::GetWindowRect(game, &placed);
    ::Sleep(300);
    ::GetWindowRect(game, &now);
    return ::EqualRect(&placed, &now) != 0 && (::GetWindowLongA(game, GWL_STYLE) & WS_CAPTION) == 0;
  }));

  const RECT picture{240, 0, 1680, 1080};
  const Grid turned = HalfAround(kQuadBaseline);
  struct Step {
    const char* name;
    std::uint8_t active_player;
    std::uint8_t rotation;  // the game's picture, as the poll turns it
    const Grid* bezel;
  } steps[] = {
      {"player 1 up at the start", 0, 0, &kQuadBaseline},
      {"player 2 up", 1, 128, &turned},
      {"player 1 up again", 0, 0, &kQuadBaseline},
  };
  auto enough = [](const Look& l) { return l.on_picture > 500 && l.off_picture > 100; };
  std::vector<BezelPoint> points;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (!points.empty()) {
      const TurnSeen seen = WatchTheTurn(client, points, step.active_player, step.rotation, step.bezel == &turned);
      ASSERT_TRUE(seen.turned_within_ms) << "the bezel turned within 5 s, " << seen.looks << " looks";
      EXPECT_LE(*seen.turned_within_ms, 100.0) << "from the game's picture turning, over " << seen.looks << " looks";
      for (const std::string& n : seen.neither) ADD_FAILURE() << "neither face: " << n;
    }
    ASSERT_TRUE(client.set_cell<std::uint8_t>(standin::cell::kActivePlayer, step.active_player));
    EXPECT_TRUE(WaitFor([&] { return client.cell<std::uint8_t>(standin::cell::kScreenRotation) == step.rotation; },
                        3000));
    Look look;
    WaitFor([&] {
      look = LookAtBackdrop(main, step.bezel, picture);
      return look.Good() && enough(look);
    }, 5000);
    for (const std::string& w : look.wrong) ADD_FAILURE() << w;
    EXPECT_TRUE(enough(look)) << look.on_picture << " points on the picture and " << look.off_picture << " off it";
    ::GetWindowRect(game, &now);
    EXPECT_TRUE(::EqualRect(&placed, &now)) << Text(placed) << " became " << Text(now);
    if (points.empty()) points = PointsOfTheBezel(main, kQuadBaseline, picture);
    ASSERT_GE(points.size(), 40u) << "points of the bezel in view";
  }
}

// The screen changes its mode during play, as a game, a driver or a TV that
// wakes in another mode does: the backdrop, the bezel and the game follow.
TEST(BezelE2eTest, AScreenThatChangesItsModeDuringPlayGetsTheBackdropTheBezelAndTheGame) {
  BezelRun run("0", "False", "1");
  run.Picture(kQuadBaseline.file, "bezel0.jpg");
  ASSERT_TRUE(run.StartAndWaitForGame());
  HWND main = run.MainWindow(), game = GameWindow();
  standin::ProbeClient client(standin::window_pid(game));
  ASSERT_TRUE(client.ok());
  auto rescales = [&] { return client.probe_field<std::uint32_t>(offsetof(standin::Probe, rescale_count)); };
  // Attached: rescaled and stripped of its frame.
  ASSERT_TRUE(WaitFor([&] { return rescales() >= 1 && (::GetWindowLongA(game, GWL_STYLE) & WS_CAPTION) == 0; }));

  DisplayModeBack mode_back;
  ASSERT_EQ(ChangeScreenMode(1280, 720), DISP_CHANGE_SUCCESSFUL);
  ASSERT_EQ(::GetSystemMetrics(SM_CXSCREEN), 1280);
  const DWORD changed = ::GetTickCount();

  // Within 2 s: the backdrop covers the new screen and the game has its new
  // scale and its place in the middle of it.
  const float scale = 720.0f / 648.0f;
  RECT main_at{}, game_at{};
  const bool placed = WaitFor([&] {
    ::GetWindowRect(main, &main_at);
    ::GetWindowRect(game, &game_at);
    const int w = game_at.right - game_at.left, h = game_at.bottom - game_at.top;
    return main_at.left == 0 && main_at.top == 0 && main_at.right == 1280 && main_at.bottom == 720 &&
           rescales() >= 2 && client.probe_field<float>(offsetof(standin::Probe, rescale_last_scale)) == scale &&
           std::abs(game_at.left - (1280 - w) / 2) <= 1 && std::abs(game_at.top - (720 - h) / 2) <= 1;
  }, 2000);
  EXPECT_TRUE(placed) << "after " << ::GetTickCount() - changed << " ms the backdrop is at " << Text(main_at)
                      << ", the game at " << Text(game_at) << " after " << rescales() << " scales";
  EXPECT_LE(game_at.bottom - game_at.top, 720);

  // The picture's height is the screen's, its width in proportion, centred.
  const RECT picture{160, 0, 1120, 720};
  auto enough = [&](const Look& l) { return l.on_picture > 200 && l.off_picture > 50; };
  Look look;
  WaitFor([&] {
    look = LookAtBackdrop(main, &kQuadBaseline, picture);
    return look.Good() && enough(look);
  });
  for (const std::string& w : look.wrong) ADD_FAILURE() << w;
  EXPECT_TRUE(enough(look)) << look.on_picture << " points on the picture and " << look.off_picture << " off it";
  EXPECT_TRUE(WaitFor([&] {
    return run.cabinet().Read("qova.log").find("display: the screen changed, now 1280x720") != std::string::npos;
  }, 1000));
}

TEST(BezelE2eTest, PictureThatCannotBeShownStopsStartUpWithItsNameAndTheTaskbar) {
  const std::string good = ReadFileBytes(PictureFile(kQuadBaseline.file));
  ASSERT_GT(good.size(), 1000u);
  struct Case {
    const char* name;
    const char* fullscreen;
    const char* zoom;
    std::string bytes;
    bool locked;
    const char* reason;  // empty: any reason the system gives
  } cases[] = {
      {"cut short", "False", "1", good.substr(0, good.size() / 2), false, "cut short"},
      {"not a JPEG", "False", "1", "This is not a picture.\r\n", false, "not a JPEG"},
      {"unreadable", "False", "1", good, true, ""},
      {"BezelZoom too small in full screen", "True", "0.00000000000000000000000000000000000001", good, false,
       "not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BezelRun run("0", c.fullscreen, c.zoom);
    Cabinet& cab = run.cabinet();
    cab.Write("bezel0.jpg", c.bytes);
    HANDLE lock = INVALID_HANDLE_VALUE;
    if (c.locked)
      lock = ::CreateFileA(cab.Path("bezel0.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(!c.locked || lock != INVALID_HANDLE_VALUE);
    run.Start();
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = run.QovaMessage()) != nullptr; }, 15000)) << "no message box";
    std::string text = MessageBoxText(box);
    EXPECT_NE(text.find(cab.Path("bezel0.jpg") + ": "), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_GT(text.size(), text.find(": ") + 2) << "a reason follows the name: " << text;
    EXPECT_TRUE(TaskbarVisible());
    EXPECT_EQ(GameWindow(), nullptr) << "the game was never started";

    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Ends(run.process(), 10000));
    EXPECT_EQ(ExitCodeOf(run.process()), Exit(ExitCode::kStartUpFailed));
    if (lock != INVALID_HANDLE_VALUE) ::CloseHandle(lock);

    std::set<std::string> left;
    WIN32_FIND_DATAA fd;
    HANDLE f = ::FindFirstFileA((cab.folder() + "\\*").c_str(), &fd);
    if (f != INVALID_HANDLE_VALUE) {
      do {
        std::string name = fd.cFileName;
        for (char& ch : name) ch = static_cast<char>(::tolower(static_cast<unsigned char>(ch)));
        if (name != "." && name != "..") left.insert(name);
      } while (::FindNextFileA(f, &fd));
      ::FindClose(f);
    }
    // Nothing but the log besides what was there: no temporary file.
    EXPECT_EQ(left, (std::set<std::string>{"bezel0.jpg", "brambleton.exe", "brambletonfp.exe", "qova.cfg", "qova.exe",
                                           "qova.log"}));
    const std::string log = cab.Read("qova.log");
    EXPECT_NE(log.find("failure: Could not "), std::string::npos) << log;
    EXPECT_NE(log.find(cab.Path("bezel0.jpg")), std::string::npos) << log;
    ::DeleteFileA(cab.Path("qova.log").c_str());
  }
}

}  // namespace
}  // namespace qova::e2e
