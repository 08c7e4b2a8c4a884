// The main window's handlers: start-up, the start timer, game launch and the
// wait loop, taskbar hiding and the orderly end. One instance per program.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "control/launch.h"
#include "gamemem/memory_manager.h"
#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class App {
 public:
  App(Platform platform, std::string program_folder);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Form1's load handler; `arguments` is the command line without the
  // program's own path.
  void Load(std::string_view arguments);
  // Every timer tick arrives here.
  void OnTimer(TimerId id);

  void LoadSettings();
  void HideTaskbar();
  void RestoreTaskbar();
  void timStart_Timer();
  void LaunchGame();
  // Shows the bezel picture for the rotation, if there is one; a picture that
  // cannot be shown stops start-up.
  void LoadBezel();

  // A failure that stops the program: the taskbar comes back, the user is
  // told what failed and why, and the program ends.
  [[noreturn]] void Fatal(const Failure& failure);

  // Whether a bezel picture is shown behind the game.
  bool bezel_visible() const { return bezel_visible_; }
  const SettingsRecord& settings() const { return settings_; }
  SettingsRecord& settings() { return settings_; }
  Mode mode() const { return mode_; }

  Hwnd TaskbarHwnd = 0;
  Hwnd StartButtonHwnd = 0;
  Hwnd GameHwnd = 0;
  // Bound to the game's process at attachment; absent until then.
  std::unique_ptr<MemoryManager> GameMem;
  std::uint8_t Player1Rotation = 0;
  std::uint8_t Player2Rotation = 0;
  std::uint8_t LastActivePlayer = 0;

  void AttachGameWindow();
  void SetPlayer2Rotation();
  void TimWFExit_Timer();
  void timSpin_Timer();
  void PollJoystick();
  // Opens the controller JoyId names (lowering JoyId to the number attached,
  // or -1 when there is none) and applies its present state.
  void loadJoystick();
  // Runs on each change of the controller's state.
  void DirectXEvent8_DXCallback(std::int32_t event_id);
  // The event id the change handler passes on; nothing reads it.
  static constexpr std::int32_t kJoyEventId = 1;
  // Empty unless a controller was opened.
  std::unique_ptr<JoystickDevice> JoyDevice;
  JoystickState JoyState{};
  JoyAxes JoyAxisFound{};
  // How long shutdown gives the game to close on Alt+F4 before it sends the
  // close command itself; a game that takes the keys is gone in milliseconds.
  static constexpr int kGameCloseWaitMs = 2000;
  // Form1's key-down: Escape is the way out.
  void KeyDown(int vk);
  void BringGameToTop();
  [[noreturn]] void ExitBrambleton();

 private:
  // Whether `hwnd` belongs to the game we started (or to a process running
  // the game's executable from the program folder, should it hand over).
  bool IsOurGame(Hwnd hwnd);
  [[noreturn]] void EndProgram();
  [[noreturn]] void Exit(int code);

  Platform p_;
  std::string folder_;
  SettingsRecord settings_;
  Mode mode_ = Mode::kGame;
  bool taskbar_hidden_ = false;
  bool bezel_visible_ = false;
  ProcessId game_pid_ = 0;
  // The game's InputBits as the poll cycle last wrote or read it; nothing
  // when unknown.
  std::optional<std::int16_t> input_bits_known_;
};

}  // namespace qova
