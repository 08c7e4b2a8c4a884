// Hold to exit: with a hold time above 0 the exit control (the exit keys,
// the exit buttons, Escape on the backdrop, each with its AND/OR rule) must
// be held that long before it asks for the end, while a bar on the backdrop
// fills up. Whatever the hold time, 0 included, a control held as it is
// first read (a stuck button as the run starts, or as its controller
// arrives) counts only once it has been let go and held again, and so does
// the whole control held on after the bar has filled: a cabinet never ends
// by itself. Pure: what is held when in, what to do and show out.
#pragma once

#include <cstdint>
#include <optional>

#include "ports/ports.h"

namespace qova {

// The controls that make up the exit control, one bit each.
namespace exit_control {
inline constexpr unsigned kKeys = 1;      // the exit key or key pair
inline constexpr unsigned kEscape = 2;    // Escape pressed on the backdrop
inline constexpr unsigned kButtons = 4;   // player 1's exit button or button pair
inline constexpr unsigned kButtons2 = 8;  // player 2's, on a cocktail table
}  // namespace exit_control

class ExitHold {
 public:
  // 0: the control counts at once, as without the hold.
  explicit ExitHold(std::int64_t hold_ms = 0) : hold_ms_(hold_ms) {}

  struct Step {
    // The end is asked for now.
    bool exit = false;
    // How much of the bar is filled, 0 to 1; nullopt: no bar.
    std::optional<double> bar;
    // The control was let go before the bar filled, after this long.
    std::optional<std::int64_t> let_go_after_ms;
  };
  // The controls `read` are read for the first time now: those of them
  // `held` count only once they have been let go. Gives those.
  unsigned FirstReading(unsigned read, unsigned held);
  // One look at the controls (exit_control bits of those held).
  Step Look(unsigned held, std::int64_t now_ms);
  // Whether `control` was held as it was first read and has not been let
  // go since.
  bool MustLetGo(unsigned control) const { return (stuck_ & control) != 0; }

  std::int64_t hold_ms() const { return hold_ms_; }

 private:
  enum class State { kLetGo, kHolding, kMustLetGo };
  std::int64_t hold_ms_;
  State state_ = State::kLetGo;
  unsigned stuck_ = 0;
  std::int64_t since_ms_ = 0;
};

// Where the bar goes on the backdrop: in the widest margin the game's window
// leaves on the screen (`game`, in screen pixels; nullopt while there is no
// window), across it below or above the game, upright beside it. Without a
// margin wide enough, along the bottom of the screen. Turned half around
// with the picture for the player across a cocktail table, it is the bar
// that player would see upright: all of it turned about the screen's centre.
struct ExitBar {
  Rect track;
  bool upright = false;  // fills from the bottom up; otherwise from the left
  bool turned = false;   // turned half around: from the top down, or from the right
};
ExitBar PlaceExitBar(ScreenSize screen, const std::optional<Rect>& game,
                     PictureTurn facing = PictureTurn::kUpright);
// The filled part of the bar, `fraction` 0 to 1 of it.
Rect FilledPart(const ExitBar& bar, double fraction);

}  // namespace qova
