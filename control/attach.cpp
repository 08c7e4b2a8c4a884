/*
 * Pure calculations behind attaching to the game: whether to rescale, by how much, where the
 * window goes and how player 2's picture is turned. They touch no window or game memory; App
 * passes in the measurements and applies the results.
 */
#include "control/attach.h"

#include <cmath>

namespace qova {

bool ShouldRescale(bool bezel_visible, ScreenSize screen, const SettingsRecord& s) {
  bool landscape = screen.width >= screen.height;
  return bezel_visible || (landscape && s.Fullscreen && !s.Rotation.Sideways());
}

// An upright game on a 1080-high screen gets 1080 / 648, about 1.67; a windowed bezel with
// BezelZoom 0.9 brings that to 1.5.
float RescaleFactor(bool bezel_visible, ScreenSize screen, const SettingsRecord& s) {
  float height = static_cast<float>(screen.height);
  float scale = s.Rotation.Sideways() ? height / 488.0f : height / 648.0f;
  if (bezel_visible && !s.Fullscreen) scale *= s.Rotation.Sideways() ? s.BezelZoom / 3.0f * 4.0f : s.BezelZoom;
  return scale;
}

std::optional<Point> GameWindowPlace(ScreenSize screen, const Rect& window, const SettingsRecord& s) {
  double x = (screen.width - (window.right - window.left)) / 2.0;
  double y = (screen.height - (window.bottom - window.top)) / 2.0;
  if (s.Fullscreen && !s.Rotation.Sideways()) y = -16;
  if (s.Fullscreen && !s.Rotation.Upright()) return std::nullopt;
  return Point{RoundHalfEven(x), RoundHalfEven(y)};
}

// nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

std::uint8_t SecondPlayerRotation(std::uint8_t first) {
  switch (first) {
    case 0: return 128;
    case 128: return 0;
    case 64: return 192;
    case 192: return 64;
    default: return 0;
  }
}

void SetPlayer2Rotation(CocktailFlip& cocktail) {
  switch (cocktail.Player1Rotation) {
    case 0:
    case 64:
    case 128:
    case 192:
      cocktail.Player2Rotation = SecondPlayerRotation(cocktail.Player1Rotation);
      break;
    default:
      break;
  }
}

}  // namespace qova
