#include "control/attach.h"

#include <cmath>

namespace qova {

bool IsSideways(const SettingsRecord& s) { return s.Rotation == "90" || s.Rotation == "270"; }

bool ShouldRescale(bool bezel_visible, ScreenSize screen, const SettingsRecord& s) {
  bool landscape = screen.width >= screen.height;
  return bezel_visible || (landscape && s.Fullscreen && !IsSideways(s));
}

float RescaleFactor(bool bezel_visible, ScreenSize screen, const SettingsRecord& s) {
  float height = static_cast<float>(screen.height);
  float scale = IsSideways(s) ? height / 488.0f : height / 648.0f;
  if (bezel_visible && !s.Fullscreen) scale *= IsSideways(s) ? s.BezelZoom / 3.0f * 4.0f : s.BezelZoom;
  return scale;
}

std::optional<Point> GameWindowPlace(ScreenSize screen, const Rect& window, const SettingsRecord& s) {
  double x = (screen.width - (window.right - window.left)) / 2.0;
  double y = (screen.height - (window.bottom - window.top)) / 2.0;
  if (s.Fullscreen && !IsSideways(s)) y = -16;
  if (!(s.Rotation == "0" || s.Rotation == "180" || !s.Fullscreen)) return std::nullopt;
  return Point{RoundHalfEven(x), RoundHalfEven(y)};
}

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

}  // namespace qova
