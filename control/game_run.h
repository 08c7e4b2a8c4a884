// The game's run: the game qova starts, takes over and, when it crashes or
// stops answering, starts again. It holds the game (GameSession: its
// process, window, memory and input), its start (GameStart), the attachment
// (the window stripped, scaled and placed, the table loaded), the watch on
// whether it still answers (HangWatch), the restarts and their budget
// (RestartBudget), and the new scale's keys still to go. App holds the
// phase in force and calls the run in the phases' order; each call says
// which phase follows, or the end it asks for.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "control/audits.h"
#include "control/end_sequence.h"
#include "control/game_session.h"
#include "control/game_start.h"
#include "control/hang_watch.h"
#include "control/phase.h"
#include "control/restart_budget.h"
#include "control/score_keeper.h"
#include "control/stage.h"
#include "control/synthetic_keys.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class GameRun {
 public:
  struct Ports {
    WindowPort& windows;
    ProcessPort& processes;
    ShellPort& shell;
    ClockPort& clock;
    LogPort& log;
    TickPort& ticks;
  };
  // The owners the run works with, App's, which outlive it.
  struct Owners {
    SyntheticKeys& keys;
    ScoreKeeper& scores;
    Audits& audits;
    Stage& stage;
  };
  // `settings` and `folder` are App's, which outlive the run.
  GameRun(Ports ports, Owners owners, const SettingsRecord& settings, const std::string& folder);

  // How long a game ended for not answering has to go before the new one
  // starts all the same.
  static constexpr std::int64_t kGoneWaitMs = 3000;

  // What a call comes to: the phase the run is in now, or the end it asks
  // for (the run's phases are kClosingLeftOver to kRestarting).
  using Next = std::variant<Phase, EndRequest>;

  // From the start timer: the game's start begins.
  Next Begin();
  // One look on a pass of the loop in `phase`: a game gone is started
  // again (once a game ended for not answering has gone, or at the latest
  // kGoneWaitMs after), the attached game's answers watched, the start's
  // waits looked at again.
  Next Look(Phase phase);
  // The game's process ended (`failed`: its end could not be waited on):
  // started again after a crash, within the budget, or the end with its
  // cause.
  Next GameEnded(bool failed);

  // The operator asks for the attached game to start again (the service
  // menu): it is ended, its table kept from its memory, and started again
  // as a crashed one is, outside the crashes' budget.
  Next StartAgainAsked();

  // The screen changed under the attached game: it is scaled again, or
  // stripped and placed, on the stage's screen.
  void PlaceAgain();
  // Its window moved to its place on the stage's screen, once it has taken
  // the new scale.
  void PlaceWindow();
  // From the tick: Alt+Z and 2 for a new scale, once the game has the
  // front; its window is placed a little after.
  void SendRescale();

  // The window of the game we started, or of one the game handed over to;
  // 0 while there is none.
  Hwnd FindGameWindow() { return start_.FindGameWindow(); }
  GameSession& game() { return game_; }
  const GameSession& game() const { return game_; }

 private:
  // What the game's start has come to: the phase that follows, the
  // attachment, or the end with its cause.
  Next Follow(GameStart::State state);
  // The game's window, process and memory taken over.
  void Attach();
  // The attachment's geometry: the game's new scale written and applied
  // (false, and nothing done, when the scale is impossible).
  bool Rescale(const ScreenSize& screen);
  // A new scale's two parts. The window thread's: the game's window to the
  // top and to the front. The tick's thread's: the scale written, its keys
  // sent once the game has the front.
  void RaiseForRescale();
  void AskForScale(float scale);
  // Its window stripped and moved to its place on `screen`.
  void PlaceWindow(const ScreenSize& screen);
  // The game has gone after `trouble` (runlog's words for it): started
  // again with its table, within the budget; true when it will be.
  bool StartAgain(const std::string& trouble);
  // The game's window has not answered for HangWatch::kNotAnsweringMs: it is
  // ended, its table kept, and started again as a crashed one is, or the
  // run ends as for a crash.
  Next NotAnswering();
  void Log(std::string_view event) { log_.Write(event); }

  WindowPort& windows_;
  ClockPort& clock_;
  LogPort& log_;
  TickPort& ticks_;
  SyntheticKeys& keys_;
  ScoreKeeper& scores_;
  Audits& audits_;
  Stage& stage_;
  const SettingsRecord& settings_;
  GameSession game_;
  GameStart start_;
  HangWatch hang_;
  RestartBudget restarts_;
  // A game gone is started again once its process has ended, or at this
  // time whatever it does.
  std::int64_t restart_no_later_ms_ = 0;
  // A new scale is written and its keys wait for the game to have the front
  // (the tick's thread's, as the game's memory and input are).
  bool rescale_due_ = false;
};

}  // namespace qova
