// Hold to exit: with a hold time above 0 the exit control (the exit keys,
// the exit buttons, Escape on the backdrop, each with its AND/OR rule) must
// be held that long before it asks for the end, while a bar on the backdrop
// fills up. Whatever the hold time, 0 included, a control held as it is
// first read (a stuck button as the run starts, or as its controller
// arrives) counts only once it has been let go and held again, and so does
// the whole control held on after the bar has filled: a cabinet never ends
// by itself. It also keeps what the looks weigh of the controls between
// them: Escape pressed on the backdrop, each player's exit buttons as their
// controller's last change left them, and a controller whose first reading
// is still to come. Pure: what is held when in, what to do and show out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

  // ---- the controls between the looks; `player` 0 is player 1, 1 player 2
  // Escape went down on the backdrop: it counts from then on, for as long as
  // the keys read at the looks hold it, so that a tap too short for a look
  // to see still counts.
  void EscapeDown() { escape_down_ = true; }
  // A player's exit buttons as their controller's last change left them.
  void ButtonsHeld(std::size_t player, bool held) { buttons_held_[player] = held; }
  // A player's controller was opened, or is back, `when` (the log's words):
  // its first reading may find its exit buttons held.
  void FirstReadingDue(std::size_t player, std::string_view when) { first_reading_[player] = when; }
  // The player's first reading has come: when it was due, or empty when it
  // was not. It is due no longer.
  std::string_view TakeFirstReading(std::size_t player) {
    const std::string_view when = first_reading_[player];
    first_reading_[player] = {};
    return when;
  }
  // A player's controller went: its buttons count as let go, and no first
  // reading is due.
  void ControllerGone(std::size_t player) {
    buttons_held_[player] = false;
    first_reading_[player] = {};
  }
  // The exit controls held now (exit_control bits): `exit_keys`, the exit
  // key or pair held, and `escape`, Escape held, as read now; the buttons
  // as kept. Escape counts while down since the backdrop saw it go down,
  // or, stuck as the run started, until it is let go.
  unsigned Controls(bool exit_keys, bool escape);

 private:
  enum class State { kLetGo, kHolding, kMustLetGo };
  std::int64_t hold_ms_;
  State state_ = State::kLetGo;
  unsigned stuck_ = 0;
  std::int64_t since_ms_ = 0;
  bool escape_down_ = false;
  std::array<bool, 2> buttons_held_{};
  std::array<std::string_view, 2> first_reading_{};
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
