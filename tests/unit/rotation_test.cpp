// Every rule that reads the Rotation setting, for every kind of text it can
// hold: the four the editor writes, the empty text of a missing line, and
// texts that only look like a rotation.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "control/attach.h"
#include "control/bezel.h"
#include "control/launch.h"
#include "editor/settings_form.h"
#include "settings/settings.h"

namespace qova {
namespace {

constexpr ScreenSize kLandscape{1920, 1080};

struct Case {
  const char* text;
  // The game's command line with Zoom "100", windowed, no free play.
  const char* command_line;
  // Full screen: whether the main window still covers the screen.
  bool covers_full_screen;
  // Full screen, no bezel, landscape screen: whether the game is rescaled.
  bool rescaled_full_screen;
  // The divisor of the screen height for the scale (648 upright, 488 sideways).
  float divisor;
  // Windowed behind a bezel at BezelZoom 0.75: the extra factor on the scale.
  float bezel_factor;
  // Where a 488 x 648 window goes: windowed, and full screen.
  std::optional<Point> windowed_place, full_screen_place;
  // Whether the bezel picture fills the screen height (else its width).
  bool bezel_fills_height;
  // The orientation the editor shows.
  int editor_item;
};

// clang-format off
const Case kCases[] = {
  {"0",    "Brambleton.exe",               true,  true,  648, 0.75f, Point{716, 216}, Point{716, -16}, true,  0},
  {"180",  "Brambleton.exe -rotate=180",   true,  true,  648, 0.75f, Point{716, 216}, Point{716, -16}, true,  2},
  {"90",   "Brambleton.exe -rotate=90",    false, false, 488, 0.75f / 3.0f * 4.0f,  Point{716, 216}, std::nullopt,    false, 1},
  {"270",  "Brambleton.exe -rotate=270",   false, false, 488, 0.75f / 3.0f * 4.0f,  Point{716, 216}, std::nullopt,    false, 3},
  {"",     "Brambleton.exe -rotate=",      false, true,  648, 0.75f, Point{716, 216}, std::nullopt,    false, 0},
  {" 90",  "Brambleton.exe -rotate= 90",   false, true,  648, 0.75f, Point{716, 216}, std::nullopt,    false, 0},
  {"0 ",   "Brambleton.exe -rotate=0 ",    false, true,  648, 0.75f, Point{716, 216}, std::nullopt,    false, 0},
  {"360",  "Brambleton.exe -rotate=360",   false, true,  648, 0.75f, Point{716, 216}, std::nullopt,    false, 0},
  {"Normal", "Brambleton.exe -rotate=Normal", false, true, 648, 0.75f, Point{716, 216}, std::nullopt,  false, 0},
};
// clang-format on

SettingsRecord With(const char* rotation, bool fullscreen) {
  SettingsRecord s;
  s.Zoom = "100";
  s.Rotation = rotation;
  s.Fullscreen = fullscreen;
  s.BezelZoom = 0.75f;
  return s;
}

TEST(RotationRulesTest, EachTextMeansTheSameToEveryRule) {
  const Rect window{0, 0, 488, 648};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("Rotation \"") + c.text + "\"");
    const SettingsRecord windowed = With(c.text, false), full = With(c.text, true);

    EXPECT_EQ(GameCommandLine(windowed), c.command_line);
    EXPECT_TRUE(CoversScreen(windowed));
    EXPECT_EQ(CoversScreen(full), c.covers_full_screen);

    EXPECT_EQ(ShouldRescale(false, kLandscape, full), c.rescaled_full_screen);
    EXPECT_FALSE(ShouldRescale(false, kLandscape, windowed));
    EXPECT_TRUE(ShouldRescale(true, kLandscape, windowed));
    EXPECT_EQ(RescaleFactor(false, kLandscape, full), 1080.0f / c.divisor);
    EXPECT_EQ(RescaleFactor(true, kLandscape, windowed), 1080.0f / c.divisor * c.bezel_factor);

    EXPECT_EQ(GameWindowPlace(kLandscape, window, windowed), c.windowed_place);
    EXPECT_EQ(GameWindowPlace(kLandscape, window, full), c.full_screen_place);

    // A 1600 x 1200 picture fills the height (1080) or the width (1920).
    const BezelGeometry g = BezelRectangle(kLandscape, {1600, 1200}, windowed);
    EXPECT_FLOAT_EQ(c.bezel_fills_height ? g.height : g.width, c.bezel_fills_height ? 1080.0f : 1920.0f);
    EXPECT_EQ(BezelFileNames(c.text).front(), std::string("bezel") + c.text + ".jpg");

    editor::SettingsForm form;
    form.Load(windowed);
    EXPECT_EQ(form.ListIndex(editor::Ctl::cmbOrientation), c.editor_item);
  }
}

}  // namespace
}  // namespace qova
