// The game's start, from the start timer to its window: a game of this
// folder that a qova before left running is saved and closed first (never a
// second one beside ours), then the game is started and watched, then its
// window is waited for. Every wait is a look made again on the next pass.
// Which windows are the game's is decided here and nowhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/game_session.h"
#include "control/score_keeper.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class GameStart {
 public:
  // How long the game has to show its window after it has been started.
  static constexpr std::int64_t kWindowWaitMs = 30000;
  // How long a game left running by a qova before has to close before it
  // is ended.
  static constexpr std::int64_t kLeftOverCloseWaitMs = 2000;

  // Where the start stands after a look.
  enum class State {
    kClosingLeftOver,   // a left-over game is still closing
    kWaitingForWindow,  // ours runs; its window is not there (or not ready)
    kWindowReady,       // its window is there and the game waits for input
    kNotWatched,        // it runs, but its end cannot be waited on
    kNotStarted,        // it could not be started: failure()
    kNoWindow,          // no window in time: failure()
  };

  GameStart(WindowPort& windows, ProcessPort& processes, ShellPort& shell, ClockPort& clock, LogPort& log,
            ScoreKeeper& scores, GameSession& game)
      : windows_(windows), processes_(processes), shell_(shell), clock_(clock), log_(log), scores_(scores),
        game_(game) {}

  void Configure(std::string program_folder) { folder_ = std::move(program_folder); }
  // From the start timer: the left-over games asked to close, or the game
  // started at once when there is none.
  State Begin(const SettingsRecord& settings);
  // One look on a pass of the loop, while the state is one of the waits.
  State Look();
  // What failed, for the box, when the state says so.
  const std::string& failure() const { return failure_; }

  // Whether `hwnd` belongs to the game we started (or to a process running
  // the game's executable from the program folder, should it hand over).
  bool IsOurGame(Hwnd hwnd);
  // The window of the game we started, or of one the game handed over to;
  // 0 while there is none.
  Hwnd FindGameWindow();

 private:
  State Launch();
  State LookForWindow();
  void Log(const std::string& event) { log_.Write(event); }

  WindowPort& windows_;
  ProcessPort& processes_;
  ShellPort& shell_;
  ClockPort& clock_;
  LogPort& log_;
  ScoreKeeper& scores_;
  GameSession& game_;
  std::string folder_;
  SettingsRecord settings_;
  State state_ = State::kClosingLeftOver;
  std::vector<Hwnd> left_over_;
  // When the wait under way gives up.
  std::int64_t give_up_ms_ = 0;
  std::string failure_;
};

}  // namespace qova
