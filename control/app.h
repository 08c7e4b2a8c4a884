// The main window's handlers: start-up, the start timer, game launch and the
// wait loop, attachment, the bezel, the poll and spin timers, the controller
// and the orderly end. One instance per program; its state lives in the
// small owners below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "control/controller.h"
#include "control/exit_codes.h"
#include "control/game_session.h"
#include "control/launch.h"
#include "control/synthetic_keys.h"
#include "control/taskbar.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class App {
 public:
  // `version` is the program's own, for the log.
  App(Platform platform, std::string program_folder, std::string version = "");
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Form1's load handler; `arguments` is the command line without the
  // program's own path.
  void Load(std::string_view arguments);
  // Every timer tick arrives here.
  void OnTimer(TimerId id);

  void LoadSettings();
  void HideTaskbar() { taskbar_.Hide(); }
  void RestoreTaskbar() { taskbar_.Restore(); }
  void timStart_Timer();
  void LaunchGame();
  // Shows the bezel picture for the rotation, if there is one; a picture that
  // cannot be shown stops start-up.
  void LoadBezel();
  void AttachGameWindow();
  // The poll cycle and the April-first spin.
  void TimWFExit_Timer();
  void timSpin_Timer();
  // Opens the controller JoyId names (lowering JoyId to the number attached,
  // or -1 when there is none, which is said once and looked for from then
  // on) and applies its present state.
  void loadJoystick();
  // Runs on each change of the controller's state.
  void DirectXEvent8_DXCallback(std::int32_t event_id);
  // While the configured controller is missing, the poll tick looks for it
  // about twice a second; once back it drives the game again.
  void LookForJoystick();
  void PollJoystick() { controller_.Poll(); }
  // Form1's key-down: Escape is the way out.
  void KeyDown(int vk);
  // A press on the backdrop brings the game back to the front.
  void BringGameToTop();
  [[noreturn]] void ExitBrambleton();

  // A failure that stops the program: the taskbar comes back, the user is
  // told what failed and why, the log keeps it, and the program ends.
  [[noreturn]] void Fatal(const Failure& failure, ExitCode code = ExitCode::kStartUpFailed);

  const SettingsRecord& settings() const { return settings_; }
  SettingsRecord& settings() { return settings_; }
  Mode mode() const { return mode_; }
  // Whether a bezel picture is shown behind the game.
  bool bezel_visible() const { return bezel_visible_; }
  GameSession& game() { return game_; }
  const GameSession& game() const { return game_; }
  Controller& controller() { return controller_; }
  const Controller& controller() const { return controller_; }
  const Taskbar& taskbar() const { return taskbar_; }

  // The event id the change handler passes on; nothing reads it.
  static constexpr std::int32_t kJoyEventId = 1;
  // How long shutdown gives the game to close on Alt+F4 before it sends the
  // close command itself; a game that takes the keys is gone in milliseconds.
  static constexpr int kGameCloseWaitMs = 2000;

 private:
  // Whether `hwnd` belongs to the game we started (or to a process running
  // the game's executable from the program folder, should it hand over).
  bool IsOurGame(Hwnd hwnd);
  [[noreturn]] void EndProgram(ExitCode code);
  [[noreturn]] void Exit(ExitCode code);
  // One line in the operator's log.
  void Log(std::string_view event) { p_.log.Write(event); }
  // The controller stopped answering: the keyboard drives the game until it
  // is back.
  void JoystickLost();

  // Declared before p_, whose keyboard it is.
  SyntheticKeys keys_;
  Platform p_;
  std::string folder_;
  std::string version_;
  // Its JoyId, once the controller is set up, is the one in use: its number,
  // or -1 while none is there, so that the keyboard drives the game
  // (PollKeys). The number qova.cfg asks for stays with the Controller.
  SettingsRecord settings_;
  Mode mode_ = Mode::kGame;
  bool bezel_visible_ = false;
  Taskbar taskbar_;
  GameSession game_;
  Controller controller_;
};

}  // namespace qova
