// The main window's handlers: start-up, the start timer, the game's run,
// the screen's changes, the poll and spin timers, the controller and the
// orderly end. The shell's loop calls them; each returns, and a way out only
// asks for the end, whose steps the loop then runs (EndStep). One instance
// per program; App holds the phase and calls the owners below in the
// phases' order; each feature's state and rules live in its owner.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "joystick/controller.h"
#include "control/audits.h"
#include "control/end_sequence.h"
#include "control/exit_hold.h"
#include "control/fleet_metrics.h"
#include "control/stage.h"
#include "settings/exit_codes.h"
#include "control/focus_keeper.h"
#include "control/lockdown.h"
#include "control/game_run.h"
#include "control/game_session.h"
#include "control/held_file_wait.h"
#include "control/launch.h"
#include "control/phase.h"
#include "control/players.h"
#include "control/score_keeper.h"
#include "control/service_menu.h"
#include "control/settings_saver.h"
#include "control/synthetic_keys.h"
#include "control/taskbar.h"
#include "control/tick_news.h"
#include "gamemem/high_scores.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class App final : public LoopHandlers {
 public:
  // `version` is the program's own, for the log.
  App(Platform platform, std::string program_folder, std::string version = "");
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Form1's load handler; `arguments` is the command line without the
  // program's own path.
  void Load(std::string_view arguments);

  // LoopHandlers: what the loop calls.
  void OnTimer(TimerId id) override;
  void OnGameEnded(bool failed) override;
  void OnPass() override;
  void OnQuit(int exit_code) override;
  // The session is about to end: the scores are saved at once, while the
  // game still runs. True: the session may end.
  bool OnQueryEndSession() override;
  // The session ends (or, `ending` false, goes on after all). Ending, it
  // asks for the end (or, under way already, shortens its waits); the loop
  // runs it to the last step before the system may end the process.
  void OnEndSession(bool ending) override;
  // The screen changed: the backdrop, the bezel and the game are placed on
  // it again from the tick, once the changes have settled.
  void OnDisplayChanged() override;
  bool EndRequested() const override { return end_.requested(); }
  std::optional<int> EndStep() override { return end_.Step(); }

  // Reads and checks qova.cfg. A file another program holds is the in-use
  // failure. In game mode a file that cannot be used ends
  // the run with a message naming its lines, and a missing one gives the
  // editor's defaults; the editor opens either as it can.
  void LoadSettings();
  void HideTaskbar() { taskbar_.Hide(); }
  // From the crash filter, where nothing else may run: the taskbar and the
  // accessibility flags as they were.
  void RestoreDesktop() {
    taskbar_.Restore();
    lockdown_.PutBackFlags();
  }
  void timStart_Timer();
  // The window of the game we started, or of one the game handed over to;
  // 0 while there is none.
  Hwnd FindGameWindow() { return run_.FindGameWindow(); }
  // The poll cycle and the April-first spin.
  void TimWFExit_Timer();
  void timSpin_Timer();
  // Opens the controllers JoyId and, in cocktail mode, JoyId2 choose, both
  // chosen together (ControllerPair): a player with none, which is said once
  // with a box when none is attached, is looked for from then on; and
  // applies their present state.
  void loadJoystick();
  // Runs on each change of either controller's state (the system has one
  // change event for all of them): reads both.
  void DirectXEvent8_DXCallback(std::int32_t event_id);
  // From the poll tick: the looks for a missing controller (at once after
  // the system told of a device change, else about twice a second) and the
  // choice run again, their listings and devices made off the tick and
  // taken up here; a controller back drives the game again.
  void LookForJoysticks();
  void PollJoystick();
  // Form1's key-down: Escape is the way out.
  void KeyDown(int vk);
  // A press on the backdrop brings the game back to the front.
  void BringGameToTop();
  // The exit controls' way out: the orderly end.
  void ExitBrambleton();
  // The main window is asked to close (Alt+F4 while it has the focus): in
  // game mode the orderly end, as the exit controls give it.
  void OnClose();
  // Asks for the orderly end of game mode, whatever asked for it: the scores
  // saved from the game, the game closed, the taskbar shown, the log told
  // `cause`; a save that failed is shown and ends with its own code.
  // `failure`, when not empty, is shown in a box that closes itself. The
  // first request counts; the loop runs the end.
  void Shutdown(std::string_view cause, ExitCode code, const std::string& failure = "");

  // Asks for the end on a failure that stops the program: the taskbar comes
  // back, the user is told what failed and why, the log keeps it.
  void Fatal(const Failure& failure, ExitCode code = ExitCode::kStartUpFailed);

  // The settings as read at start; of those the service menu changes, the
  // ones in force at once (free play, the lives, the restart after a crash)
  // change with it.
  const SettingsRecord& settings() const { return settings_; }
  // The lines of qova.cfg that could not be used (editor mode shows them).
  const std::vector<SettingsProblem>& settings_problems() const { return settings_problems_; }
  // For tests of the handlers: the record as LoadSettings would leave it.
  void UseSettings(const SettingsRecord& settings);
  Mode mode() const { return mode_; }
  Phase phase() const { return phase_; }
  // Whether a bezel picture is shown behind the game.
  bool bezel_visible() const { return stage_.bezel_visible(); }
  const Stage& stage() const { return stage_; }
  GameSession& game() { return run_.game(); }
  const GameSession& game() const { return run_.game(); }
  Controller& controller() { return players_.controller(PlayerUp::kOne); }
  const Controller& controller() const { return players_.controller(PlayerUp::kOne); }
  // Player 1's controller or, opened only in cocktail mode, player 2's.
  Controller& controller(PlayerUp player) { return players_.controller(player); }
  const Controller& controller(PlayerUp player) const { return players_.controller(player); }
  // Both players' controllers and their choice.
  const ControllerPair& pads() const { return players_.pads(); }
  const Taskbar& taskbar() const { return taskbar_; }
  const Lockdown& lockdown() const { return lockdown_; }
  const EndSequence& end() const { return end_; }
  // The operator's audits: the counts of each date, since the last clear,
  // and the lifetime sum (Lifetime()).
  const Audits& audits() const { return audits_; }
  // The service menu, and whether it holds the game's input now.
  const ServiceMenu& service() const { return service_; }

  // The event id the change handler passes on; nothing reads it.
  static constexpr std::int32_t kJoyEventId = 1;
  // How long the game has to show its window after it has been started.
  static constexpr std::int64_t kGameWindowWaitMs = GameStart::kWindowWaitMs;
  static constexpr int kNoticeSeconds = EndSequence::kNoticeSeconds;
  static constexpr int kStartUpNoticeSeconds = EndSequence::kStartUpNoticeSeconds;
  static constexpr std::int64_t kBezelWaitMs = Stage::kBezelWaitMs;
  // How long a game ended for not answering has to go before the new one
  // starts all the same.
  static constexpr std::int64_t kGoneWaitMs = GameRun::kGoneWaitMs;
  // How long start-up looks again at a file another program holds (a virus
  // scanner at boot holds one for a few seconds) before it gives up.
  static constexpr std::int64_t kHeldFileWaitMs = HeldFileWait::kWaitMs;
  // How long start-up waits for the monitor the settings choose (a TV that
  // wakes late) before it uses the primary one.
  static constexpr std::int64_t kScreenWaitMs = Stage::kScreenWaitMs;
  // The monitor the cabinet shows on, in desktop pixels.
  const Rect& screen() const { return stage_.screen(); }

 private:
  // Start-up goes on once no other program holds the files it reads; until
  // then (at most kHeldFileWaitMs) the start timer looks again.
  void LookAtFiles();
  // The rest of start-up: the settings, the game's file, the free-play copy,
  // the desktop, the bezel and the start timer.
  void StartUp();
  // Start-up goes on once the monitor the settings choose is there, or
  // once kScreenWaitMs have passed; until then the start timer looks again.
  void LookForScreen();
  // The rest of start-up, on the monitor chosen: the backdrop, the bezel
  // (a picture that cannot be shown stops start-up) and the start timer.
  void ShowCabinet();
  // The in-use failure for the file at `path`.
  void FileInUse(const std::string& path, const std::string& reason);
  // A box that stops start-up: in game mode it closes itself.
  void StartUpBox(const std::string& text, const std::string& title);
  void RequestEnd(EndRequest request);
  // What a step of the game's run has come to: the phase that follows, or
  // the end it asks for.
  void Follow(const GameRun::Next& next);
  // The exit controls held (exit_control bits), at one look: with a hold
  // time, the bar and the end once held long enough; without, the end at
  // once.
  void ExitControl(unsigned held);
  // The exit controls held now, from the keys held and the buttons as the
  // controllers' last changes left them.
  unsigned ExitControls(const KeyStates& held);
  // Exit controls read for the first time `when` ("as the run starts"):
  // those held must be let go first, and the log says so.
  void FirstExitReading(unsigned read, unsigned held, std::string_view when);
  // One line in the operator's log.
  void Log(std::string_view event) { p_.log.Write(event); }
  // The audits' look at the counted controls, as held now.
  void CountControls(const KeyStates& held);
  // The service menu's look at player 1's controls from the tick (`held`:
  // the keys held now): opens, moves and closes it, carries out what it
  // asks for; true while it holds the game's input.
  bool ServiceLook(const KeyStates& held);
  // The service menu's parts of a look: the view handed to the window
  // thread when it changed (from the tick's thread); a dip switch saved and
  // put in force, the saves' outcomes, the System page's item (on the
  // window thread).
  void ShowService();
  void ServiceChanged(const SettingsRecord& changed, SettingsField field);
  void ServiceSaves();
  void ServiceAct(ServiceAction action);
  // The game ended and started again at the operator's asking, its table
  // from memory; outside the budget a crash's restart has.
  void RestartGameAsked();
  // What qova.prom tells of the cabinet now.
  CabinetState CabinetNow() const;
  // The screen's changes, followed from the tick: the stage placed again,
  // then the game.
  void FollowDisplay();
  void PlaceAgain();
  // The tick's news for the window thread, each told when it changed: the
  // credits and scores of a whole read (null: none), the table, and
  // whether each player's controller drives.
  void TellReadings(const GameReadings* seen);
  void TellTable(const std::optional<HighScoreTable>& table);
  void TellPresence();
  // The window thread's pass over what the ticks told last: the time
  // between the controls' changes counted, the table's saves kept on
  // schedule, the desktop, the display's changes and the front looked at.
  void FollowTicks();

  // Every key event qova sends goes through it, never through p_.keyboard,
  // which only reads the keys held.
  SyntheticKeys keys_;
  Platform p_;
  std::string folder_;
  std::string version_;
  SettingsRecord settings_;
  std::vector<SettingsProblem> settings_problems_;
  Mode mode_ = Mode::kGame;
  Phase phase_ = Phase::kStarting;
  HeldFileWait held_files_;
  Stage stage_;
  Taskbar taskbar_;
  Lockdown lockdown_;
  ScoreKeeper scores_;
  Audits audits_;
  GameRun run_;
  FocusKeeper focus_;
  FleetMetrics metrics_;
  EndSequence end_;
  // The exit watch, the players (their controllers) and the game's input
  // and memory are the tick's thread's (the window thread reaches them by
  // orders).
  ExitHold exit_hold_;

  // What the ticks told and what the window thread saw of it: the told
  // half the tick's thread's, the seen half the window thread's.
  TickNews news_;
  // The service menu's model and what the game gets while it holds the
  // input are the tick's thread's; the saves of its changes the window
  // thread's.
  ServiceMenu service_;
  SettingsSaver settings_saver_;
  // After the game, the exit watch and the service menu, which it acts on.
  Players players_;
};

}  // namespace qova
