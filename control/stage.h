// The stage: everything the cabinet shows around the game. The monitor it
// shows on (the one the settings choose, waited for at start), the changes
// of the screen under the run, the black backdrop over it, the bezel and its
// turn, and the exit bar. App says when, in the order of the run's phases;
// the stage does what is shown, and its state lives here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/poll.h"
#include "control/bezel_view.h"
#include "control/display_watch.h"
#include "control/exit_hold.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class Stage {
 public:
  struct Ports {
    WindowPort& windows;
    ShellPort& shell;
    PicturePort& pictures;
    FilePort& files;
    ClockPort& clock;
    LogPort& log;
  };
  // `settings` and `folder` are App's, which outlive the stage.
  Stage(Ports ports, const SettingsRecord& settings, const std::string& folder);

  // How long start-up waits for the monitor the settings choose (a TV that
  // wakes late) before it uses the primary one.
  static constexpr std::int64_t kScreenWaitMs = 20000;

  // ---- the screen
  // Start-up's wait for the monitor begins now.
  void BeginScreenWait() { screen_wait_since_ms_ = clock_.NowMs(); }
  // One look for the monitor the settings choose: true once start-up may
  // go on on screen(), the monitor there or kScreenWaitMs past (then the
  // primary one). While it waits the desktop is covered in black.
  bool ScreenReady();
  // The monitor the cabinet shows on, in desktop pixels.
  const Rect& screen() const { return screen_; }

  // ---- the backdrop and the bezel
  // The backdrop over the screen and the bezel for the rotation, if there
  // is one; a picture that cannot be shown is the failure that stops
  // start-up.
  std::optional<Failure> ShowBackdrop();
  // Whether a bezel picture is shown behind the game.
  bool bezel_visible() const { return bezel_.size().has_value(); }
  const BezelView& bezel() const { return bezel_; }
  // Turns the bezel in its place to face the player who is up, as the
  // game's picture does: half around for player 2. Nothing without a bezel.
  void Turn(PlayerUp up);
  // From the loop: a bezel prepared for a new place is shown once ready.
  void Look() { bezel_.Look(); }
  // How long the game's start waits for the bezel to be scaled to its place,
  // so that the game appears framed; a picture slower than this follows the
  // game once it is ready.
  static constexpr std::int64_t kBezelWaitMs = 2000;
  // The bezel's first place is being prepared, none is shown yet (the
  // backdrop is black where it will be) and kBezelWaitMs have not passed
  // since the backdrop was shown: the game's start waits.
  bool HoldsTheStart() const {
    return bezel_.preparing().has_value() && !bezel_.shown().has_value() &&
           clock_.NowMs() - backdrop_shown_ms_ < kBezelWaitMs;
  }

  // ---- the screen's changes during the run
  void DisplayChanged() { display_.Changed(clock_.NowMs()); }
  // What is due now of the changes' placing: the stage's part of kPlace
  // is PlaceAgain, the game's window App's.
  DisplayWatch::Step DisplayDue() { return display_.Due(clock_.NowMs()); }
  // The game was sent its new scale: its window is moved a little later.
  void GameScaleSent() { display_.ScaleSent(clock_.NowMs()); }
  // The screen changed: the monitor chosen again, the backdrop and the
  // bezel placed on it, the log told (`game`: the game is placed too).
  void PlaceAgain(bool game);

  // ---- the exit bar
  // The bar on the backdrop as the hold fills it, in the margin the game's
  // window (`game`, 0 while there is none) leaves; nullopt hides it.
  void ShowExitBar(std::optional<double> fraction, Hwnd game);

 private:
  // The monitor the settings choose among those attached now; the primary
  // one when it is not there (`found` false).
  Rect ChooseScreen(bool& found);
  std::optional<Failure> LoadBezel();
  void Log(std::string_view event) { log_.Write(event); }

  WindowPort& windows_;
  ShellPort& shell_;
  PicturePort& pictures_;
  FilePort& files_;
  ClockPort& clock_;
  LogPort& log_;
  const SettingsRecord& settings_;
  const std::string& folder_;
  std::int64_t screen_wait_since_ms_ = 0;
  std::int64_t backdrop_shown_ms_ = 0;
  bool waiting_for_screen_ = false;
  Rect screen_;
  BezelView bezel_;
  DisplayWatch display_;
  std::optional<ExitBar> exit_bar_;
  Rect exit_bar_filled_{};
};

}  // namespace qova
