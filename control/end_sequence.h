// The orderly end of a run, as steps the one loop runs: the keys let go, the
// scores saved, the game asked to close (and ended should it not go), the
// desktop given back, the end told. Every wait is a look that returns at
// once, made again on the next pass until it holds or its time in the one
// table below is up; nothing here waits or dispatches.
//
// The end of the Windows session: the session's end may come at any step
// (or start the end itself). From then on the waits are the session's
// (shorter: the system gives a program about 5 seconds), no box is shown,
// and the shell runs the remaining steps to the last before its
// WM_ENDSESSION handler returns, since the system may end the process then.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "settings/exit_codes.h"
#include "control/audits.h"
#include "control/fleet_metrics.h"
#include "control/game_session.h"
#include "control/lockdown.h"
#include "control/score_keeper.h"
#include "control/synthetic_keys.h"
#include "control/taskbar.h"
#include "ports/ports.h"

namespace qova {

// What the end is to do, as the first request asked for it.
struct EndRequest {
  enum class Kind {
    kQuiet,    // the last table the game showed, the taskbar and the exit code
    kFailure,  // a failure box, then the taskbar and the exit code
    kOrderly,  // the scores saved, the game closed, then as kQuiet
  };
  Kind kind = Kind::kQuiet;
  ExitCode code = ExitCode::kOrderly;
  std::string cause;  // for the log's "end:" line; empty: none
  std::string box;    // shown at the end; empty: none
  std::string title = "qova";
};

// The steps, in the order they run; a step that has nothing to do passes on.
enum class EndStep {
  kReleaseKeys,  // every key qova's events left down
  kSave,         // the table and the audits handed to the writer
  kAskToClose,   // the game in front, then Alt+F4 to it and to nothing else
  kWaitGone,     // its window gone
  kPostClose,    // the close command, for a game that did not get the keys
  kWaitEnded,    // its process ended
  kEndIt,        // ended, for a game that did not close
  kDesktop,      // the taskbar shown again, the keyboard's lockdown undone; qova.prom's last file handed over
  kWaitSaved,    // the writer done with the last table, the audits and qova.prom
  kTell,         // the end and the exit code to the log
  kWaitLogged,   // the log's writer done with them; then the exit code, a box
  kDone,
};

// Each wait of the end: how long it may last in a run, and once the session
// ends. The one place these times are kept.
struct EndWait {
  EndStep step;
  std::int64_t ms;
  std::int64_t session_ms;
};
inline constexpr EndWait kEndWaits[] = {
    // A game that answers takes the focus in milliseconds; at the session's
    // end it gets the close command at once.
    {EndStep::kAskToClose, 1000, 0},
    // A game that got Alt+F4 is gone in milliseconds.
    {EndStep::kWaitGone, 2000, 0},
    // From the close command on: then it is ended (a hung game, say).
    {EndStep::kWaitEnded, 3000, 1000},
    // Ended, until the system says it has gone.
    {EndStep::kEndIt, 2000, 1000},
    // The last write of HIScore.dat and Audits.csv (a flush on a slow card
    // takes a while).
    {EndStep::kWaitSaved, 5000, 2000},
    // The end's lines in qova.log, before the process may go.
    {EndStep::kWaitLogged, 1000, 500},
};
constexpr std::int64_t EndWaitMs(EndStep step, bool session) {
  for (const EndWait& w : kEndWaits)
    if (w.step == step) return session ? w.session_ms : w.ms;
  return 0;
}
constexpr std::int64_t EndBudgetMs(bool session) {
  std::int64_t sum = 0;
  for (const EndWait& w : kEndWaits) sum += session ? w.session_ms : w.ms;
  return sum;
}
// "Every end is over within about 15 seconds" (the README), boxes aside;
// at the session's end, within the time the system gives a program.
static_assert(EndBudgetMs(false) <= 15000);
static_assert(EndBudgetMs(true) <= 5000);

class EndSequence {
 public:
  // How long a box at the end of a run waits for somebody to close it.
  static constexpr int kNoticeSeconds = 10;
  // How long a box that stops start-up waits in game mode: a cabinet may
  // have no keyboard and no mouse.
  static constexpr int kStartUpNoticeSeconds = 30;

  struct Parts {
    SyntheticKeys& keys;
    ScoreKeeper& scores;
    Audits& audits;
    GameSession& game;
    Taskbar& taskbar;
    Lockdown& lockdown;
    WindowPort& windows;
    ClockPort& clock;
    DialogPort& dialogs;
    LogPort& log;
    FleetMetrics& metrics;
  };
  explicit EndSequence(const Parts& parts) : p_(parts) {}
  EndSequence(const EndSequence&) = delete;
  EndSequence& operator=(const EndSequence&) = delete;

  // Boxes close themselves in game mode; in editor mode somebody is there.
  void set_game_mode(bool game_mode) { game_mode_ = game_mode; }
  // The first request counts; false for any later one.
  bool Request(EndRequest request);
  bool requested() const { return request_.has_value(); }
  // What the system is asked for once all is saved and the desktop is back
  // (the PC shut down, qova started again), before the end is told; for
  // the end requested last, none for an end of the run alone.
  void Then(std::function<void()> then) { then_ = std::move(then); }
  // The session ends: the session's waits from now on, and no box.
  void SessionEnds();
  bool session_ends() const { return session_; }
  // Runs every step that is due, and returns when one has to wait; the
  // exit code once it is known (it is published once, after the save). A
  // call from inside a box of the end gives that code, or nothing.
  std::optional<int> Step();
  EndStep step() const { return step_; }

 private:
  // One step; it moves on (Enter) or stays to look again.
  void Run();
  void Enter(EndStep step);
  bool TimeUp() const { return p_.clock.NowMs() >= deadline_ms_; }
  void EndTheGame(const std::string& why);
  // The end and the exit code to the log; the code is published once the
  // lines are in the file (or their time is up), with the boxes (Publish).
  void Tell();
  void Publish();
  void Box(const std::string& text, const std::string& title, int seconds);
  void Log(const std::string& event) { p_.log.Write(event); }

  Parts p_;
  bool game_mode_ = true;
  std::optional<EndRequest> request_;
  std::function<void()> then_;
  EndStep step_ = EndStep::kReleaseKeys;
  std::int64_t deadline_ms_ = 0;
  bool session_ = false;
  bool in_step_ = false;
  bool front_asked_ = false;
  std::optional<int> exit_code_;
  int code_to_publish_ = 0;
};

}  // namespace qova
