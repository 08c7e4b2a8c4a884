#include "control/stage.h"

#include <vector>

#include "control/bezel.h"
#include "control/launch.h"
#include "settings/run_log.h"
#include "settings/screen_choice.h"

namespace qova {

Stage::Stage(Ports ports, const SettingsRecord& settings, const std::string& folder)
    : windows_(ports.windows),
      shell_(ports.shell),
      pictures_(ports.pictures),
      files_(ports.files),
      clock_(ports.clock),
      log_(ports.log),
      settings_(settings),
      folder_(folder),
      bezel_(ports.pictures, ports.log) {}

Rect Stage::ChooseScreen(bool& found) {
  const std::vector<MonitorInfo> monitors = windows_.Monitors();
  // A Screen line that is none of its forms never gets past the check.
  const std::optional<std::size_t> chosen = ChooseMonitor(monitors, ParseScreen(settings_.Screen).value_or(ScreenWanted{}));
  found = chosen.has_value();
  if (monitors.empty()) return {};
  return monitors[chosen.value_or(PrimaryMonitor(monitors))].rect;
}

bool Stage::ScreenReady() {
  bool found = false;
  screen_ = ChooseScreen(found);
  const std::int64_t waited = clock_.NowMs() - screen_wait_since_ms_;
  const std::string seconds = std::to_string(waited / 1000) + "." + std::to_string(waited % 1000 / 100) + " s";
  if (!found && waited < kScreenWaitMs) {
    if (!waiting_for_screen_) {
      Log(runlog::Event(runlog::kDisplay, "the monitor the settings choose (" + settings_.Screen +
                                              ") is not attached: waiting up to " +
                                              std::to_string(kScreenWaitMs / 1000) + " s for it"));
      waiting_for_screen_ = true;
      // Black meanwhile: the desktop, its taskbar hidden, is no sight.
      if (CoversScreen(settings_)) {
        shell_.CoverScreen(screen_);
        shell_.RaiseMainWindow();
      }
    }
    return false;
  }
  if (waiting_for_screen_) {
    waiting_for_screen_ = false;
    Log(runlog::Event(runlog::kDisplay, found ? "the monitor the settings choose came after " + seconds
                                              : "the monitor the settings choose did not come within " + seconds +
                                                    ": the primary monitor is used"));
  }
  return true;
}

std::optional<Failure> Stage::ShowBackdrop() {
  if (!CoversScreen(settings_)) return std::nullopt;
  shell_.CoverScreen(screen_);
  backdrop_shown_ms_ = clock_.NowMs();
  return LoadBezel();
}

std::optional<Failure> Stage::LoadBezel() {
  std::optional<std::string> file = FindBezel(files_, folder_, settings_.Rotation.text());
  if (!file) return std::nullopt;
  Failure failure;
  std::optional<PictureSize> size = pictures_.LoadPicture(*file, &failure);
  if (!size) return failure;
  std::string why;
  std::optional<Rect> where = PlaceBezel(SizeOf(screen_), *size, settings_, &why);
  if (!where) return Failure{"Could not show the bezel picture " + *file, why};
  bezel_.Loaded(*size);
  bezel_.Place(*where);
  return std::nullopt;
}

void Stage::Turn(PlayerUp up) {
  bezel_.Turn(up == PlayerUp::kTwo ? PictureTurn::kHalfAround : PictureTurn::kUpright);
}

void Stage::PlaceAgain(bool game) {
  bool found = false;
  screen_ = ChooseScreen(found);
  const ScreenSize screen = SizeOf(screen_);
  if (!found)
    Log(runlog::Event(runlog::kDisplay, "the monitor the settings choose (" + settings_.Screen +
                                            ") is not attached: the primary monitor is used until it is back"));
  Log(runlog::Event(runlog::kDisplay, "the screen changed, now " + std::to_string(screen.width) + "x" +
                                          std::to_string(screen.height) + ": the backdrop" +
                                          (bezel_.size() ? ", the bezel" : "") + (game ? " and the game" : "") +
                                          " are placed on it again"));
  if (!CoversScreen(settings_)) return;
  shell_.CoverScreen(screen_);
  if (!bezel_.size()) return;
  std::string why;
  // A picture the new screen cannot take keeps its old place: the run goes on.
  if (const std::optional<Rect> where = PlaceBezel(screen, *bezel_.size(), settings_, &why))
    bezel_.Place(*where);
  else
    Log(runlog::FailureEvent("the bezel picture cannot be placed on the new screen (" + why +
                             "); it stays where it was"));
}

void Stage::ShowExitBar(std::optional<double> fraction, Hwnd game) {
  // Only where the backdrop covers the screen: there is nothing to draw on
  // otherwise.
  if (!fraction || !CoversScreen(settings_)) {
    if (exit_bar_) pictures_.HideExitBar();
    exit_bar_.reset();
    return;
  }
  const bool turned = bezel_.turn() == PictureTurn::kHalfAround;
  if (!exit_bar_ || exit_bar_->turned != turned) {
    // Placed as the hold starts, in the margin the game's window leaves, in
    // the backdrop's own pixels; placed again should the picture turn
    // meanwhile, to face the player who is up.
    std::optional<Rect> window;
    if (game)
      if (const std::optional<Rect> r = windows_.GetRect(game))
        window = Rect{r->left - screen_.left, r->top - screen_.top, r->right - screen_.left, r->bottom - screen_.top};
    exit_bar_ = PlaceExitBar(SizeOf(screen_), window, bezel_.turn());
    exit_bar_filled_ = {-1, -1, -1, -1};
  }
  const Rect filled = FilledPart(*exit_bar_, *fraction);
  // Drawn again only when a pixel more is filled, not on every tick.
  if (filled == exit_bar_filled_) return;
  exit_bar_filled_ = filled;
  pictures_.ShowExitBar(exit_bar_->track, filled);
}

}  // namespace qova
