// The decisions and geometry of taking over the game's window, as functions
// of the screen, the settings and the measured window.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/poll.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

inline constexpr const char* kGameWindowClass = "RAROD Test Shell";

// Whether the game's picture is rescaled: behind a visible bezel, or full
// screen upright on a landscape screen.
bool ShouldRescale(bool bezel_visible, ScreenSize screen, const SettingsRecord& s);

// The scale written to the game, in single precision (not finite when the
// settings make no sense, such as an enormous bezel zoom).
float RescaleFactor(bool bezel_visible, ScreenSize screen, const SettingsRecord& s);

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Where the stripped window goes: centred, or with its top edge at -16 full
// screen; nullopt when it stays where it is (full screen turned sideways).
std::optional<Point> GameWindowPlace(ScreenSize screen, const Rect& window, const SettingsRecord& s);

// Rounds to the nearest whole number, a half to the even neighbour.
int RoundHalfEven(double value);

// The rotation half a turn away, for the four upright values; 0 otherwise.
std::uint8_t SecondPlayerRotation(std::uint8_t first_player_rotation);

// Sets Player2Rotation from Player1Rotation for the four upright values and
// leaves it as it was for any other.
void SetPlayer2Rotation(CocktailFlip& cocktail);

}  // namespace qova
