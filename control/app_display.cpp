// The screen's changes during the run, in their order: the stage placed on
// the new screen, then the game; and a press on the backdrop.
#include "control/app.h"

namespace qova {

void App::OnDisplayChanged() {
  if (mode_ == Mode::kGame && phase_ != Phase::kEnding) stage_.DisplayChanged();
}

void App::FollowDisplay() {
  switch (stage_.DisplayDue()) {
    case DisplayWatch::Step::kNone:
      return;
    case DisplayWatch::Step::kPlace:
      PlaceAgain();
      return;
    case DisplayWatch::Step::kMoveGame:
      if (phase_ == Phase::kAttached && game().GameHwnd()) run_.PlaceWindow();
      return;
  }
}

void App::PlaceAgain() {
  const bool attached = phase_ == Phase::kAttached && game().GameHwnd() && game().GameMem();
  stage_.PlaceAgain(attached);
  if (attached) run_.PlaceAgain();
}

void App::BringGameToTop() {
  // Not while the end runs: the game may be hung, and this would wait on it.
  if (phase_ == Phase::kEnding) return;
  if (const Hwnd window = game().GameHwnd()) p_.windows.SetPos(window, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove);
}

}  // namespace qova
