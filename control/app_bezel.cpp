// The bezel backdrop on the main window.
#include "control/app.h"
#include "control/attach.h"
#include "control/bezel.h"
#include "settings/run_log.h"

namespace qova {

// Finding no bezel file is no failure: the run goes on without one. A picture that cannot be
// loaded or placed asks for the end through Fatal, and bezel_ is told of a picture only after both
// steps succeed.
void App::LoadBezel() {
  std::optional<std::string> file = FindBezel(p_.files, folder_, settings_.Rotation.text());
  if (!file) return;
  Failure failure;
  std::optional<PictureSize> size = p_.pictures.LoadPicture(*file, &failure);
  if (!size) {
    Fatal(failure);
    return;
  }
  std::string why;
  std::optional<Rect> where = PlaceBezel(SizeOf(screen_), *size, settings_, &why);
  if (!where) {
    Fatal({"Could not show the bezel picture " + *file, why});
    return;
  }
  bezel_.Loaded(*size);
  bezel_.Place(*where);
}

void App::TurnBezel(PlayerUp up) {
  bezel_.Turn(up == PlayerUp::kTwo ? PictureTurn::kHalfAround : PictureTurn::kUpright);
}

// Only notes the time of the change; FollowDisplay does the work once display_ reports a step due.
// Outside game mode, or once the end runs, the change is dropped.
void App::OnDisplayChanged() {
  if (mode_ == Mode::kGame && phase_ != Phase::kEnding) display_.Changed(p_.clock.NowMs());
}

void App::FollowDisplay() {
  switch (display_.Due(p_.clock.NowMs())) {
    case DisplayWatch::Step::kNone:
      return;
    case DisplayWatch::Step::kPlace:
      PlaceAgain();
      return;
    case DisplayWatch::Step::kMoveGame:
      // Moves the window only, without sending the scale again; before attachment there is no
      // window to move.
      if (phase_ == Phase::kAttached && game_.GameHwnd()) PlaceGameWindow(SizeOf(screen_));
      return;
  }
}

void App::PlaceAgain() {
  bool found = false;
  // Set before anything else, since the backdrop, the bezel and PlaceGameWindow all work from
  // screen_.
  screen_ = ChooseScreen(found);
  const ScreenSize screen = SizeOf(screen_);
  // The memory is checked as well as the window because RescaleGame writes the scale through
  // GameMem() without a check of its own.
  const bool game = phase_ == Phase::kAttached && game_.GameHwnd() && game_.GameMem();
  if (!found)
    Log(runlog::Event(runlog::kDisplay, "the monitor the settings choose (" + settings_.Screen +
                                            ") is not attached: the primary monitor is used until it is back"));
  Log(runlog::Event(runlog::kDisplay, "the screen changed, now " + std::to_string(screen.width) + "x" +
                                          std::to_string(screen.height) + ": the backdrop" +
                                          (bezel_.size() ? ", the bezel" : "") + (game ? " and the game" : "") +
                                          " are placed on it again"));
  if (CoversScreen(settings_)) {
    p_.shell.CoverScreen(screen_);
    if (bezel_.size()) {
      std::string why;
      // A picture the new screen cannot take keeps its old place: the run goes on.
      if (const std::optional<Rect> where = PlaceBezel(screen, *bezel_.size(), settings_, &why)) {
        bezel_.Place(*where);
      } else {
        Log(runlog::FailureEvent("the bezel picture cannot be placed on the new screen (" + why +
                                 "); it stays where it was"));
      }
    }
  }
  if (!game) return;
  p_.windows.SetCursorPos(screen_.right, screen_.top);
  // After a rescale the window is not placed here, as its size still belongs to the old scale; the
  // kMoveGame step places it later.
  if (ShouldRescale(bezel_visible(), screen, settings_)) {
    RescaleGame(screen);
    return;
  }
  PlaceGameWindow(screen);
}

void App::BringGameToTop() {
  // Not while the end runs: the game may be hung, and this would wait on it.
  if (phase_ == Phase::kEnding) return;
  // The flags make the zero position and size ignored, so only the stacking order changes.
  if (const Hwnd window = game_.GameHwnd()) p_.windows.SetPos(window, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove);
}

}  // namespace qova
