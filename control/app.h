// The main window's handlers: start-up, the start timer, game launch and the
// wait loop, attachment, the bezel, the poll and spin timers, the controller
// and the orderly end. One instance per program; its state lives in the
// small owners below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control/controller.h"
#include "control/exit_codes.h"
#include "control/game_session.h"
#include "control/launch.h"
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

  // Reads and checks qova.cfg. In game mode a file that cannot be used ends
  // the program with a message naming its lines, and a missing one gives
  // the editor's defaults; the editor opens either as it can.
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
  // or -1 when there is none) and applies its present state.
  void loadJoystick();
  // Runs on each change of the controller's state.
  void DirectXEvent8_DXCallback(std::int32_t event_id);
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
  // The lines of qova.cfg that could not be used (editor mode shows them).
  const std::vector<SettingsProblem>& settings_problems() const { return settings_problems_; }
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

  Platform p_;
  std::string folder_;
  std::string version_;
  SettingsRecord settings_;
  std::vector<SettingsProblem> settings_problems_;
  Mode mode_ = Mode::kGame;
  bool bezel_visible_ = false;
  Taskbar taskbar_;
  GameSession game_;
  Controller controller_;
};

}  // namespace qova
