/*
 * Finds the bezel picture and works out where it goes on the screen. BezelRectangle computes in
 * floats without checking anything; PlaceBezel calls it, rejects results that can't be drawn and
 * rounds the rest to whole pixels.
 */
#include "control/bezel.h"

#include <cmath>
#include <cstdio>


namespace qova {

namespace {

// GDI keeps coordinates within 27 bits; a larger picture cannot be drawn.
constexpr float kLargest = 134217727.0f;

int Whole(float v) { return static_cast<int>(std::nearbyint(v)); }

std::string Describe(PictureSize picture, const SettingsRecord& s) {
  char zoom[32];
  std::snprintf(zoom, sizeof zoom, "%g", static_cast<double>(s.BezelZoom));
  return "picture " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", Rotation \"" +
         s.Rotation.text() + "\", " + (s.Fullscreen ? "full screen" : "windowed") + ", BezelZoom " + zoom;
}

}  // namespace

std::vector<std::string> BezelFileNames(const std::string& rotation) {
  return {"bezel" + rotation + ".jpg", "bezel.jpg"};
}

std::optional<std::string> FindBezel(FilePort& files, const std::string& program_folder,
                                     const std::string& rotation) {
  // The name carrying the rotation comes first, so bezel.jpg is only the fallback.
  for (const std::string& name : BezelFileNames(rotation)) {
    std::string path = program_folder + "\\" + name;
    if (files.IsNormalFile(path)) return path;
  }
  return std::nullopt;
}

// Keeps the picture's proportions and centres it. For a 1600 x 1200 picture upright on 1920 x
// 1080, windowed gives 1440 x 1080 at left 240. Full screen with BezelZoom 0.75 gives 1920 x 1440
// at top -180, so the edges run off the screen.
BezelGeometry BezelRectangle(ScreenSize screen, PictureSize picture, const SettingsRecord& s) {
  const float sw = static_cast<float>(screen.width), sh = static_cast<float>(screen.height);
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  BezelGeometry g;
  if (s.Rotation.Upright()) {
    const float ratio = w / h;
    if (s.Fullscreen) {
      g.height = sh / s.BezelZoom;
      g.width = ratio * (sh / s.BezelZoom);
    } else {
      g.height = sh;
      g.width = ratio * sh;
    }
  } else {
    const float ratio = h / w;
    g.width = sw;
    g.height = ratio * sw;
  }
  g.top = (sh - g.height) / 2;
  g.left = (sw - g.width) / 2;
  return g;
}

std::optional<Rect> PlaceBezel(ScreenSize screen, PictureSize picture, const SettingsRecord& s, std::string* why) {
  const BezelGeometry g = BezelRectangle(screen, picture, s);
  const char* problem = nullptr;
  // Tested first because comparisons with NaN are false and would let it through the later checks.
  // A zero BezelZoom or picture height can lead here. Converting such a float to int would be
  // undefined.
  if (!std::isfinite(g.left) || !std::isfinite(g.top) || !std::isfinite(g.width) || !std::isfinite(g.height))
    problem = "its size on the screen is not a finite number";
  else if (g.width < 0 || g.height < 0)
    problem = "its size on the screen is negative";
  else if (std::fabs(g.left) + g.width > kLargest || std::fabs(g.top) + g.height > kLargest)
    problem = "its size on the screen is too large to draw";
  if (problem) {
    if (why) *why = std::string(problem) + " (" + Describe(picture, s) + ")";
    return std::nullopt;
  }
  const int left = Whole(g.left), top = Whole(g.top);
  // Width and height are rounded on their own, so the drawn size doesn't depend on how left and
  // top round.
  return Rect{left, top, left + Whole(g.width), top + Whole(g.height)};
}

}  // namespace qova
