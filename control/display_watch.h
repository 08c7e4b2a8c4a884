// When the backdrop, the bezel and the game are placed again after the
// screen changed under the run (a new mode, a monitor added, removed or
// woken, the game's own mode change). Changes come in bursts: one place
// once they have settled, and never later than kLatestMs after the first of
// them. The game's window is moved a little after its new scale has gone
// out, as at attachment, so that it is measured at its new size. Pure.
#pragma once

#include <cstdint>
#include <optional>

namespace qova {

class DisplayWatch {
 public:
  // Quiet time after the last change before everything is placed again.
  static constexpr std::int64_t kSettleMs = 250;
  // The latest a placement comes after the first change of a burst.
  static constexpr std::int64_t kLatestMs = 1000;
  // From a new scale sent to the game to its window measured and moved.
  static constexpr std::int64_t kScaleToMoveMs = 50;

  enum class Step {
    kNone,
    kPlace,     // cover the screen, show the bezel, scale the game
    kMoveGame,  // the game's window to its place on the new screen
  };

  // The system said the screen changed.
  void Changed(std::int64_t now_ms);
  // The game was sent a new scale at `now_ms`: kMoveGame follows.
  void ScaleSent(std::int64_t now_ms) { move_at_ = now_ms + kScaleToMoveMs; }
  // What is due now; each step is given once.
  Step Due(std::int64_t now_ms);

 private:
  std::optional<std::int64_t> first_, last_, move_at_;
};

}  // namespace qova
