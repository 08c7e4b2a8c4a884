// The bezel: file choice, geometry, JPEG completeness and start-up's use of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/app.h"
#include "control/bezel.h"
#include "control/bezel_picture.h"
#include "tests/unit/fake_cabinet.h"
#include "tests/common/default_config.h"

namespace qova {
namespace {

using fake::FakeSystem;
using cabinet::EndsAfter;

// Follows a bezel picture from the choice of its file to its place on the screen. Geometry,
// placement, file choice and JPEG structure are first checked as separate functions, against
// numbers and byte strings built here. Then whole start-ups run on a fake system, with a config
// file and a picture stored before App::Load, and the tests look at the shown rectangle, the
// messages and the start timer. The last group attaches a game and changes the active player in
// its memory, to see the bezel turn together with the game's picture and stay in place.
const std::string kFolder = "C:\\cab";
constexpr ScreenSize kScreen{1920, 1080};

// The default zoom of 1 leaves full-screen sizes as they are, since they are divided by it.
SettingsRecord Settings(const char* rotation, bool fullscreen, float zoom = 1.0f) {
  SettingsRecord s;
  s.Rotation = rotation;
  s.Fullscreen = fullscreen;
  s.BezelZoom = zoom;
  return s;
}

// Upright fits the height: 1600 / 1200 * 1080 = 1440 wide, and (1920 - 1440) / 2 = 240 from the
// left. Full screen at zoom 0.5 doubles that to 2880 x 2160, so left and top turn negative and the
// picture runs over the edges. Sideways fits the width: 1600 / 1200 * 1920 = 2560 high, top (1080
// - 2560) / 2 = -740. Windowed rows ignore the zoom.
TEST(BezelGeometryTest, KeepsProportionsAndCentres) {
  struct Case {
    const char* name;
    PictureSize picture;
    SettingsRecord settings;
    BezelGeometry expected;
  } cases[] = {
      {"windowed fills the height", {1600, 1200}, Settings("0", false, 0.5f), {240, 0, 1440, 1080}},
      {"180 as 0", {1600, 1200}, Settings("180", false), {240, 0, 1440, 1080}},
      {"full screen divides by the zoom", {1600, 1200}, Settings("0", true, 0.5f), {-480, -540, 2880, 2160}},
      {"sideways fills the width", {1200, 1600}, Settings("90", false, 0.5f), {0, -740, 1920, 2560}},
      {"empty rotation is sideways", {1920, 1080}, Settings("", false), {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    BezelGeometry g = BezelRectangle(kScreen, c.picture, c.settings);
    // Allows a few units in the last place, since this test is about layout; the next one checks
    // the exact rounding.
    EXPECT_FLOAT_EQ(g.left, c.expected.left) << c.name;
    EXPECT_FLOAT_EQ(g.top, c.expected.top) << c.name;
    EXPECT_FLOAT_EQ(g.width, c.expected.width) << c.name;
    EXPECT_FLOAT_EQ(g.height, c.expected.height) << c.name;
  }
}

TEST(BezelGeometryTest, ArithmeticIsSinglePrecision) {
  // 1080 / 0.3f is 3600.0002 in single precision; 1080 / 0.3 is 3600.
  BezelGeometry g = BezelRectangle(kScreen, {1000, 1000}, Settings("0", true, 0.3f));
  EXPECT_EQ(g.height, 1080.0f / 0.3f);
  // The 1.0f is the picture's proportion, 1000 / 1000, so the width must repeat the height bit for
  // bit.
  EXPECT_EQ(g.width, 1.0f * (1080.0f / 0.3f));
}

// The result holds edges, not sizes: 240 + 1440 = 1680 on the right. A zoom of 0 does no harm in a
// window, where it is not used, but in full screen 1080 / 0 is infinite. A picture side of 0 does
// the same when it is the divisor of the proportion. Zoom 1e-30 gives about 1e33, finite as a
// float yet far beyond whole pixels.
TEST(BezelPlacementTest, WholePixelsOrTheReason) {
  struct Case {
    const char* name;
    PictureSize picture;
    SettingsRecord settings;
    std::optional<Rect> expected;
    const char* why;
  } cases[] = {
      {"windowed", {1600, 1200}, Settings("0", false, 0.0f), Rect{240, 0, 1680, 1080}, ""},
      {"full screen", {1600, 1200}, Settings("0", true, 0.5f), Rect{-480, -540, 2400, 1620}, ""},
      {"sideways", {1200, 1600}, Settings("90", false, 0.0f), Rect{0, -740, 1920, 1820}, ""},
      {"zoom 0 full screen", {1600, 1200}, Settings("0", true, 0.0f), std::nullopt, "not a finite number"},
      {"negative zoom", {1600, 1200}, Settings("180", true, -1.0f), std::nullopt, "negative"},
      {"zero height upright", {1600, 0}, Settings("0", false), std::nullopt, "not a finite number"},
      {"zero width sideways", {0, 1600}, Settings("270", false), std::nullopt, "not a finite number"},
      {"tiny zoom", {1600, 1200}, Settings("0", true, 1e-30f), std::nullopt, "too large"},
  };
  for (const Case& c : cases) {
    std::string why;
    std::optional<Rect> place = PlaceBezel(kScreen, c.picture, c.settings, &why);
    EXPECT_EQ(place, c.expected) << c.name;
    // Rows that succeed have an empty reason, which is found in any string, so this line only
    // judges the failures.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
}

// The name with the rotation is tried first, then plain bezel.jpg. Another rotation's file is no
// substitute: with rotation 90, bezel0.jpg is passed over. A hidden file counts as absent, so a
// hidden bezel180.jpg falls through to bezel.jpg, and if both are hidden there is no bezel.
TEST(BezelFileTest, RotationFirstThenPlainNormalFilesOnly) {
  struct Case {
    const char* rotation;
    std::vector<std::string> files;
    std::vector<std::string> hidden;
    std::optional<std::string> chosen;
  } cases[] = {
      {"90", {"bezel90.jpg", "bezel.jpg"}, {}, "bezel90.jpg"},
      {"90", {"bezel.jpg", "bezel0.jpg"}, {}, "bezel.jpg"},
      {"", {"bezel.jpg", "bezel0.jpg"}, {}, "bezel.jpg"},
      {"180", {"bezel180.jpg", "bezel.jpg"}, {"bezel180.jpg"}, "bezel.jpg"},
      {"0", {"bezel0.jpg", "bezel.jpg"}, {"bezel0.jpg", "bezel.jpg"}, std::nullopt},
      {"0", {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    for (const auto& f : c.files) sys.PutFile(kFolder + "\\" + f, "x");
    // The fake keeps hidden names in lower case, so the path has to be lowered before it goes in.
    for (const auto& f : c.hidden) sys.hidden_files.insert(FakeSystem::Lower(kFolder + "\\" + f));
    std::optional<std::string> expected;
    if (c.chosen) expected = kFolder + "\\" + *c.chosen;
    EXPECT_EQ(FindBezel(sys, kFolder, c.rotation), expected) << '"' << c.rotation << '"';
  }
  // An empty rotation adds nothing to the name, so the first name tried is already the plain one.
  EXPECT_EQ(BezelFileNames("").front(), "bezel.jpg");
}

// A small but complete baseline JPEG's marker structure (the entropy bytes are
// not a real picture; only the structure is judged).
std::string Segment(unsigned char marker, std::string body) {
  // A JPEG segment's length counts its own two bytes but not the marker, and is stored high byte
  // first. For "JFIF" that is 4 + 2 = 6, written 00 06.
  std::size_t n = body.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} + body;
}
const std::string kSoi = "\xFF\xD8";
const std::string kEoi = "\xFF\xD9";
// The explicit length keeps the zero bytes; without it the string would stop at the first one.
const std::string kFrame = Segment(0xC0, std::string("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9));
const std::string kScan = Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
                          std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7);  // stuffed 0xFF, a restart marker
// Built from the constants above, which works because objects in one source file are initialised
// from top to bottom.
const std::string kJpeg = kSoi + Segment(0xE0, "JFIF") + kFrame + kScan + kEoi;

// The check walks the markers and does not decode the picture. The progressive row takes kFrame
// from its fifth byte, dropping marker and length, and wraps the body again under 0xC2. Cutting 4
// bytes from kJpeg removes the end marker and two scan bytes, leaving a lone 0xFF last. The first
// 12 bytes are the start marker (2), the JFIF segment (8) and a frame marker without its length. A
// length of 1 is damage, because even an empty segment counts 2.
TEST(JpegProblemTest, OnlyCompleteJpegFilesPass) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;  // nullptr: no problem
  } cases[] = {
      {"complete", kJpeg, nullptr},
      {"trailing bytes after the end", kJpeg + "junk", nullptr},
      {"fill bytes before a marker", kSoi + "\xFF\xFF" + kFrame + kScan + "\xFF" + kEoi, nullptr},
      {"progressive, two scans", kSoi + Segment(0xC2, kFrame.substr(4)) + kScan + Segment(0xC4, "tbl") + kScan + kEoi,
       nullptr},
      {"empty", "", "not a JPEG"},
      {"text", "hello, this is not a picture", "not a JPEG"},
      {"PNG", "\x89PNG\r\n\x1A\n", "not a JPEG"},
      {"cut in the scan", kJpeg.substr(0, kJpeg.size() - 4), "cut short"},
      {"cut before the end marker", kJpeg.substr(0, kJpeg.size() - 2), "cut short"},
      {"cut half-way through the end marker", kJpeg.substr(0, kJpeg.size() - 1), "cut short"},
      {"cut in a header", kJpeg.substr(0, 12), "cut short"},
      {"segment longer than the file", kSoi + "\xFF\xE0\x7F\xFF" + "abc", "cut short"},
      {"segment length below 2", kSoi + std::string("\xFF\xE0\x00\x01", 4) + kFrame + kScan + kEoi, "damaged"},
      {"garbage between segments", kSoi + Segment(0xE0, "JFIF") + "xx" + kFrame + kScan + kEoi, "damaged"},
      {"scan before the frame", kSoi + kScan + kFrame + kEoi, "damaged"},
      {"no image at all", kSoi + kEoi, "no image"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> problem = JpegProblem(c.bytes);
    if (!c.problem) {
      EXPECT_EQ(problem, std::nullopt) << c.name;
    } else {
      // ASSERT rather than EXPECT, since the next line dereferences the problem.
      ASSERT_TRUE(problem.has_value()) << c.name;
      EXPECT_NE(problem->find(c.problem), std::string::npos) << c.name << ": " << *problem;
    }
  }
}

// Each test writes a config and perhaps a picture, then calls Load. The files must be there first,
// because start-up reads them only while loading.
class LoadBezelTest : public ::testing::Test {
 protected:
  LoadBezelTest() {
    sys.PutFile(kFolder + "\\brambleton.exe", std::string(90000, 'g'));
    // A visible taskbar along the bottom 40 rows of the screen, so a failed start can be seen to
    // bring it back.
    sys.windows[500] = {"Shell_TrayWnd", "", 9, 0, false, true, {0, 1040, 1920, 1080}};
  }
  // Lines 26 to 28 of qova.cfg; every other line as the editor's defaults.
  void Config(const std::string& rotation, const std::string& fullscreen, const std::string& zoom) {
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Rotation) = rotation;
    cfg.at(SettingsField::Fullscreen) = fullscreen;
    cfg.at(SettingsField::BezelZoom) = zoom;
    sys.PutFile(kFolder + "\\qova.cfg", cfg.Bytes());
  }
  bool Load() {
    // EndsAfter gives the exit code if the run ended and nothing if it goes on, so true here means
    // that start-up gave up.
    return EndsAfter(sys, app, [&] { app.Load(""); }).has_value();
  }
  bool LoadedAny() const {
    for (const auto& entry : sys.log)
      if (entry.rfind("LoadPicture", 0) == 0) return true;
    return false;
  }

  // Declared before app, which is built from its platform; members are created in this order and
  // destroyed in reverse.
  FakeSystem sys;
  App app{sys.platform(), kFolder};
};

TEST_F(LoadBezelTest, PictureIsPlacedAndCountsAsVisible) {
  // There is no bezel90.jpg, so the plain file is used, and in a window the zoom of .5 does not
  // change the size.
  Config("90", "False", ".5");
  sys.PutPicture(kFolder + "\\bezel.jpg", {1200, 1600});
  ASSERT_FALSE(Load());
  EXPECT_EQ(sys.picture_shown, (Rect{0, -740, 1920, 1820}));
  EXPECT_TRUE(app.bezel_visible());
  EXPECT_TRUE(sys.messages.empty());
}

TEST_F(LoadBezelTest, NoPictureLeavesPlainBlack) {
  Config("0", "False", "1");
  ASSERT_FALSE(Load());
  EXPECT_FALSE(sys.picture_shown);
  EXPECT_FALSE(app.bezel_visible());
  // The start timer is running, so a missing picture does not hold up the game.
  EXPECT_TRUE(sys.timers[TimerId::kStart]);
}

TEST_F(LoadBezelTest, SidewaysFullScreenShowsNoBezel) {
  Config("270", "True", "1");
  sys.PutPicture(kFolder + "\\bezel270.jpg", {1200, 1600});
  ASSERT_FALSE(Load());
  // Not merely left unshown: the file for this rotation exists, but no attempt is made to load it.
  EXPECT_FALSE(LoadedAny());
  EXPECT_FALSE(app.bezel_visible());
}

// The tiny zoom makes 1080 / zoom overflow a float, hence "not a finite number". With 0.00001 the
// height is 1.08e8, which a 32-bit integer could hold, and it is still refused as too large.
TEST_F(LoadBezelTest, PictureThatCannotBeShownStopsStartUpNamingIt) {
  struct Case {
    const char* name;
    const char* fullscreen;
    const char* zoom;
    bool decodes;
    const char* reason;
  } cases[] = {
      {"undecodable", "False", "1", false, "not a JPEG"},
      {"tiny zoom in full screen", "True", "0.00000000000000000000000000000000000001", true, "not a finite number"},
      {"small zoom in full screen", "True", "0.00001", true, "too large"},
  };
  for (const Case& c : cases) {
    // The fake system is shared by the cases, so messages, pictures and timers of the last one
    // must go, or the counts below would mix.
    sys.messages.clear();
    sys.pictures.clear();
    sys.timers.clear();
    Config("0", c.fullscreen, c.zoom);
    if (c.decodes) sys.PutPicture(kFolder + "\\bezel0.jpg", {1600, 1200});
    else sys.PutFile(kFolder + "\\bezel0.jpg", "not a picture");
    // A new App for each case, since the one before has ended its run.
    App fresh_app{sys.platform(), kFolder};
    // Compares with the exit code 1, so a run that went on and one that ended normally both fail.
    EXPECT_EQ(EndsAfter(sys, fresh_app, [&] { fresh_app.Load(""); }), 1) << c.name;
    ASSERT_EQ(sys.messages.size(), 1u) << c.name;
    EXPECT_NE(sys.messages[0].first.find(kFolder + "\\bezel0.jpg"), std::string::npos) << sys.messages[0].first;
    EXPECT_NE(sys.messages[0].first.find(c.reason), std::string::npos) << sys.messages[0].first;
    EXPECT_TRUE(sys.windows[500].visible) << c.name << ": the taskbar comes back";
    // Looking up a timer that was never set adds an entry reading false, which is the result
    // wanted.
    EXPECT_FALSE(sys.timers[TimerId::kStart]) << c.name << ": the game is never started";
    EXPECT_FALSE(fresh_app.bezel_visible()) << c.name;
  }
}

// A bezel zoom the file cannot give (no number, 0 or below) is 1, never a
// picture of size 0 or a failed start.
TEST_F(LoadBezelTest, BezelZoomThatCannotBeUsedShowsThePictureAsZoomOne) {
  sys.PutPicture(kFolder + "\\bezel0.jpg", {1600, 1200});
  // Full screen is needed here: a window ignores the zoom, and a wrong value would go unnoticed.
  Config("0", "True", "1");
  App reference{sys.platform(), kFolder};
  reference.Load("");
  const Rect as_one = *sys.picture_shown;
  for (const char* zoom : {"0", "-2", "1,5", "150%", ""}) {
    // Without this the rectangle of the previous load would satisfy the comparison even if nothing
    // were shown.
    sys.picture_shown.reset();
    Config("0", "True", zoom);
    App fresh_app{sys.platform(), kFolder};
    EXPECT_FALSE(EndsAfter(sys, fresh_app, [&] { fresh_app.Load(""); })) << '"' << zoom << '"';
    EXPECT_EQ(fresh_app.settings().BezelZoom, 1.0f) << '"' << zoom << '"';
    EXPECT_EQ(sys.picture_shown, as_one) << '"' << zoom << '"';
  }
}

// A cocktail table: the bezel faces the player who is up, turned in the
// same tick as the game's picture.
constexpr auto kUp = PictureTurn::kUpright;
constexpr auto kTurned = PictureTurn::kHalfAround;

// A run attached to the game, upright and windowed, with the cocktail line
// and the bezel as given.
class CocktailRun {
 public:
  // Config and picture go in before the start, because the app looks for both while loading.
  // Whether the game was attached is kept for the tests to assert, as a constructor has no return
  // value.
  CocktailRun(bool cocktail, bool picture) {
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Cocktail) = cocktail ? "True" : "False";
    t.Config(cfg.Bytes());
    if (picture) t.sys.PutPicture(cabinet::kFolder + "\\bezel0.jpg", kPicture);
    attached = t.StartAndAttach();
  }
  // The player up set in the game, and the loop run until the game's
  // picture turns, or a while when it does not.
  void PlayerUp(std::uint8_t player) {
    t.mem().Write(cells::ActivePlayer.address, &player, 1);
    // Taken after the player is written but before the loop runs, so it is still the old rotation.
    // When no turn is due, the wait simply runs to its limit of 50.
    const std::uint8_t before = Rotation();
    t.RunUntil([&] { return Rotation() != before; }, 50);
  }
  // Reads the cell in the game's memory, not the app's own idea of the rotation.
  std::uint8_t Rotation() {
    std::uint8_t rotation = 0;
    t.mem().Read(cells::ScreenRotation.address, &rotation, 1);
    return rotation;
  }

  static constexpr PictureSize kPicture{1600, 1200};
  cabinet::FakeCabinet t;
  bool attached = false;
};

// The steps of a case run on in one session, so each result depends on the side reached before.
// After player 1 the value 2 leaves the bezel turned; after 0 the value 7 leaves it upright.
TEST(BezelTurnTest, TheBezelFacesThePlayerUpWithTheGamesPicture) {
  struct Case {
    const char* name;
    bool cocktail;
    std::vector<std::uint8_t> players;
    std::vector<PictureTurn> turns;  // the bezel after each
  } cases[] = {
      {"player 2, twice, then player 1", true, {0, 1, 1, 0}, {kUp, kTurned, kTurned, kUp}},
      {"any other value keeps the side", true, {1, 2, 0, 7, 1}, {kTurned, kTurned, kUp, kUp, kTurned}},
      {"cocktail off: never turned", false, {1, 0, 1}, {kUp, kUp, kUp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CocktailRun run(c.cocktail, true);
    ASSERT_TRUE(run.attached);
    const std::optional<Rect> placed = run.t.sys.picture_shown;
    ASSERT_TRUE(placed);
    // Taken from the game instead of written as a number, so the check compares sides and not
    // particular values.
    const std::uint8_t upright = run.Rotation();
    for (std::size_t i = 0; i < c.players.size(); ++i) {
      SCOPED_TRACE("then player " + std::to_string(c.players[i]));
      run.PlayerUp(c.players[i]);
      EXPECT_EQ(run.t.sys.picture_turn, c.turns[i]);
      // Seen between two passes, the game's picture and the bezel agree.
      if (c.cocktail) {
        // Both sides are yes-or-no answers, so this fails if only one of the two pictures has
        // turned.
        EXPECT_EQ(run.Rotation() == upright, c.turns[i] == kUp);
      }
      // Turning changes the picture's direction only; its rectangle must stay the one from
      // start-up.
      EXPECT_EQ(run.t.sys.picture_shown, placed) << "in its place";
    }
  }
}

TEST(BezelTurnTest, NoBezelNothingToTurn) {
  // Cocktail mode on, but no picture stored.
  CocktailRun run(true, false);
  ASSERT_TRUE(run.attached);
  const std::uint8_t upright = run.Rotation();
  run.PlayerUp(1);
  EXPECT_NE(run.Rotation(), upright) << "the game's picture turns all the same";
  EXPECT_FALSE(run.t.sys.picture_shown);
  // A turn without a bezel must not be treated as an error that ends the run.
  EXPECT_FALSE(run.t.app.EndRequested());
}

TEST(BezelTurnTest, ANewScreenKeepsTheTurn) {
  CocktailRun run(true, true);
  ASSERT_TRUE(run.attached);
  run.PlayerUp(1);
  ASSERT_EQ(run.t.sys.picture_turn, kTurned);
  const ScreenSize screen{1280, 720};
  run.t.sys.screen = screen;
  // Emptied so that the wait below ends only when the bezel has been placed again, not at once on
  // the old rectangle.
  run.t.sys.picture_shown.reset();
  run.t.app.OnDisplayChanged();
  ASSERT_TRUE(run.t.RunUntil([&] { return run.t.sys.picture_shown.has_value(); }));
  // Worked out for the new screen: height 720, width 1600 / 1200 * 720 = 960, left (1280 - 960) /
  // 2 = 160. The null pointer means the reason for a failure is not wanted.
  EXPECT_EQ(run.t.sys.picture_shown, PlaceBezel(screen, CocktailRun::kPicture, run.t.app.settings(), nullptr));
  // The player did not change, so the turn has to survive the new placement by itself.
  EXPECT_EQ(run.t.sys.picture_turn, kTurned);
  // And the next change of player turns it in its new place.
  run.PlayerUp(0);
  EXPECT_EQ(run.t.sys.picture_turn, kUp);
  // Turning back must use the rectangle of the 1280 x 720 screen and not bring back the one from
  // start-up.
  EXPECT_EQ(run.t.sys.picture_shown, PlaceBezel(screen, CocktailRun::kPicture, run.t.app.settings(), nullptr));
}

// Scaling takes far longer than a tick: each place is prepared once, off
// the window thread, and a turn only swaps the pictures prepared for it.
TEST(BezelTurnTest, TurnsAreSwapsOfPicturesPreparedOncePerScreen) {
  CocktailRun run(true, true);
  ASSERT_TRUE(run.attached);
  EXPECT_EQ(run.t.sys.prepares, 1) << "once at the start";
  for (int i = 0; i < 20; ++i) run.PlayerUp(static_cast<std::uint8_t>((i + 1) % 2));
  EXPECT_EQ(run.t.sys.picture_turn, kUp);
  EXPECT_GE(run.t.sys.picture_shows, 21) << "every turn shown";
  EXPECT_EQ(run.t.sys.prepares, 1) << "no turn prepares anything";

  const ScreenSize screen{1280, 720};
  run.t.sys.screen = screen;
  run.t.app.OnDisplayChanged();
  const std::optional<Rect> placed = PlaceBezel(screen, CocktailRun::kPicture, run.t.app.settings(), nullptr);
  ASSERT_TRUE(run.t.RunUntil([&] { return run.t.sys.picture_shown == placed; }));
  for (int i = 0; i < 4; ++i) run.PlayerUp(static_cast<std::uint8_t>((i + 1) % 2));
  EXPECT_EQ(run.t.sys.prepares, 2) << "once more for the new screen";
  EXPECT_EQ(run.t.sys.shown_unprepared, 0) << "nothing shown was scaled on the window thread";
}

// Until the picture for the new screen is ready, the bezel stays as it
// was, and turns there; once ready it is shown, facing the player up then.
TEST(BezelTurnTest, UntilTheNewScreensPictureIsReadyTheBezelStaysAsItWas) {
  struct Case {
    const char* name;
    std::optional<std::string> failure;  // the preparation's, when it fails
  } cases[] = {{"ready", std::nullopt}, {"not enough memory", "not enough memory for a picture of 960 x 720"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CocktailRun run(true, true);
    ASSERT_TRUE(run.attached);
    const std::optional<Rect> before = run.t.sys.picture_shown;
    ASSERT_TRUE(before);
    run.t.sys.pictures_wait = true;
    run.t.sys.prepare_fails = c.failure;
    const ScreenSize screen{1280, 720};
    run.t.sys.screen = screen;
    run.t.sys.covers_screen = false;
    run.t.app.OnDisplayChanged();
    ASSERT_TRUE(run.t.RunUntil([&] { return run.t.sys.picture_preparing.has_value(); }));
    EXPECT_TRUE(run.t.sys.covers_screen) << "the backdrop is on the new screen";
    run.t.RunUntil([] { return false; }, 500);
    EXPECT_EQ(run.t.sys.picture_shown, before) << "still the picture as it was";
    run.PlayerUp(1);
    EXPECT_EQ(run.t.sys.picture_turn, kTurned) << "turned where it was";
    EXPECT_EQ(run.t.sys.picture_shown, before);

    run.t.sys.PreparePictures();
    run.t.RunUntil([] { return false; }, 2);
    if (!c.failure) {
      EXPECT_EQ(run.t.sys.picture_shown, PlaceBezel(screen, CocktailRun::kPicture, run.t.app.settings(), nullptr));
      EXPECT_EQ(run.t.sys.picture_turn, kTurned);
    } else {
      EXPECT_EQ(run.t.sys.picture_shown, before) << "a picture that cannot be made leaves the old one";
      EXPECT_TRUE(run.t.sys.Logged("failure: the bezel picture could not be scaled to its place (" + *c.failure +
                                   "); it stays where it was"));
      run.PlayerUp(0);
      EXPECT_EQ(run.t.sys.picture_turn, kUp) << "and it still turns";
    }
    EXPECT_EQ(run.t.sys.shown_unprepared, 0);
    EXPECT_FALSE(run.t.app.EndRequested());
  }
}

// At the start the game waits for its bezel to be scaled, so that it
// appears framed; a picture still not ready after kBezelWaitMs does not hold
// the start back any longer, and once shown it faces the player up.
TEST(BezelTurnTest, TheStartWaitsForThePictureAtMostItsTime) {
  for (const bool ready_late : {true, false}) {
    SCOPED_TRACE(ready_late ? "the picture is ready after a second" : "the picture is never ready in time");
    cabinet::FakeCabinet t;
    fixtures::ConfigLines cfg;
    cfg.at(SettingsField::Cocktail) = "True";
    t.Config(cfg.Bytes());
    t.sys.PutPicture(cabinet::kFolder + "\\bezel0.jpg", CocktailRun::kPicture);
    t.sys.pictures_wait = true;
    ASSERT_FALSE(t.Load());
    t.RunUntil([] { return false; }, 1000);
    EXPECT_EQ(t.app.phase(), Phase::kStarting) << "no game before its bezel";
    EXPECT_FALSE(t.sys.picture_shown);
    if (ready_late) {
      t.sys.PreparePictures();
      ASSERT_TRUE(t.RunUntil([&] { return t.sys.picture_shown.has_value(); }, 5));
      ASSERT_TRUE(t.RunUntil([&] { return t.app.phase() == Phase::kAttached; }, 1000));
      EXPECT_EQ(t.sys.shown_unprepared, 0);
      continue;
    }
    const std::int64_t since = t.sys.NowMs();
    ASSERT_TRUE(t.RunUntil([&] { return t.app.phase() == Phase::kAttached; }, 3000));
    EXPECT_LE(t.sys.NowMs() - since, App::kBezelWaitMs) << "the start waits no longer than its time";
    EXPECT_FALSE(t.sys.picture_shown);
    EXPECT_TRUE(t.app.bezel_visible()) << "the game is scaled for its bezel all the same";
    std::uint8_t player = 1;
    t.mem().Write(cells::ActivePlayer.address, &player, 1);
    t.RunUntil([] { return false; }, 20);
    t.sys.PreparePictures();
    ASSERT_TRUE(t.RunUntil([&] { return t.sys.picture_shown.has_value(); }, 5));
    EXPECT_EQ(t.sys.picture_shown, PlaceBezel(SizeOf(t.app.screen()), CocktailRun::kPicture, t.app.settings(), nullptr));
    EXPECT_EQ(t.sys.picture_turn, kTurned);
    EXPECT_EQ(t.sys.shown_unprepared, 0);
  }
}

}  // namespace
}  // namespace qova
