#include "control/exit_hold.h"

#include <algorithm>
#include <cmath>

namespace qova {

unsigned ExitHold::FirstReading(unsigned read, unsigned held) {
  const unsigned stuck = read & held;
  stuck_ |= stuck;
  return stuck;
}

ExitHold::Step ExitHold::Look(unsigned controls, std::int64_t now_ms) {
  // A stuck control is free once it has been seen let go.
  stuck_ &= controls;
  const bool held = (controls & ~stuck_) != 0;
  Step step;
  if (hold_ms_ <= 0) {
    // At once; held on, it does not count again until let go.
    step.exit = held && state_ == State::kLetGo;
    state_ = held ? State::kMustLetGo : State::kLetGo;
    return step;
  }
  switch (state_) {
    case State::kMustLetGo:
      if (!held) state_ = State::kLetGo;
      return step;
    case State::kLetGo:
      if (!held) return step;
      state_ = State::kHolding;
      since_ms_ = now_ms;
      step.bar = 0.0;
      return step;
    case State::kHolding: {
      const std::int64_t held_ms = now_ms - since_ms_;
      if (!held) {
        state_ = State::kLetGo;
        step.let_go_after_ms = held_ms;
        return step;
      }
      if (held_ms >= hold_ms_) {
        // Filled once: held on, it never counts again.
        state_ = State::kMustLetGo;
        step.exit = true;
        step.bar = 1.0;
        return step;
      }
      step.bar = static_cast<double>(held_ms) / static_cast<double>(hold_ms_);
      return step;
    }
  }
  return step;
}

unsigned ExitHold::Controls(bool exit_keys, bool escape) {
  using namespace exit_control;
  escape_down_ = escape_down_ && escape;
  unsigned controls = 0;
  if (exit_keys) controls |= kKeys;
  // Escape stuck as the run started is held until it is let go, whether
  // the backdrop saw it go down or not.
  if (escape_down_ || (escape && MustLetGo(kEscape))) controls |= kEscape;
  if (buttons_held_[0]) controls |= kButtons;
  if (buttons_held_[1]) controls |= kButtons2;
  return controls;
}

namespace {
// `r` turned half around on a screen of `screen`'s size.
Rect HalfAround(const Rect& r, ScreenSize screen) {
  return {screen.width - r.right, screen.height - r.bottom, screen.width - r.left, screen.height - r.top};
}
}  // namespace

ExitBar PlaceExitBar(ScreenSize screen, const std::optional<Rect>& game, PictureTurn facing) {
  if (facing == PictureTurn::kHalfAround) {
    ExitBar bar = PlaceExitBar(screen, game ? std::optional<Rect>(HalfAround(*game, screen)) : std::nullopt);
    bar.track = HalfAround(bar.track, screen);
    bar.turned = true;
    return bar;
  }
  // About 1/60 of the screen thick, and half the length of its side.
  const int thick = std::max(8, screen.height / 60);
  const int gap = thick;
  auto across = [&](int top) {
    const int length = screen.width / 2;
    const int left = (screen.width - length) / 2;
    return ExitBar{{left, top, left + length, top + thick}, false};
  };
  auto upright = [&](int left) {
    const int length = screen.height / 2;
    const int top = (screen.height - length) / 2;
    return ExitBar{{left, top, left + thick, top + length}, true};
  };
  if (game) {
    const int above = std::clamp(game->top, 0, screen.height);
    const int below = std::clamp(screen.height - game->bottom, 0, screen.height);
    const int left = std::clamp(game->left, 0, screen.width);
    const int right = std::clamp(screen.width - game->right, 0, screen.width);
    const int widest = std::max({above, below, left, right});
    if (widest >= thick + 2 * gap) {
      if (widest == below) return across(screen.height - below + (below - thick) / 2);
      if (widest == above) return across((above - thick) / 2);
      if (widest == left) return upright((left - thick) / 2);
      return upright(screen.width - right + (right - thick) / 2);
    }
  }
  return across(screen.height - thick - gap);
}

Rect FilledPart(const ExitBar& bar, double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  Rect filled = bar.track;
  if (bar.upright) {
    const int length = static_cast<int>(std::lround((bar.track.bottom - bar.track.top) * fraction));
    if (bar.turned) filled.bottom = bar.track.top + length;
    else filled.top = bar.track.bottom - length;
  } else {
    const int length = static_cast<int>(std::lround((bar.track.right - bar.track.left) * fraction));
    if (bar.turned) filled.left = bar.track.right - length;
    else filled.right = bar.track.left + length;
  }
  return filled;
}

}  // namespace qova
