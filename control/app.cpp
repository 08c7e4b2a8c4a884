// Start-up, launch and the wait loop, and the orderly end.
#include "control/app.h"

#include <cctype>
#include <cstdlib>

#include "gamemem/game_input.h"
#include "gamemem/high_scores.h"

namespace qova {

App::App(Platform platform, std::string program_folder, std::string version)
    : p_(platform),
      folder_(std::move(program_folder)),
      version_(std::move(version)),
      taskbar_(p_.windows),
      game_(p_.processes),
      controller_(p_.joystick) {}

void App::LoadSettings() {
  const std::string path = folder_ + kSettingsFile;
  std::optional<std::string> bytes = p_.files.ReadAll(path);
  settings_problems_.clear();
  if (!bytes) {
    // A file that is there but cannot be read holds settings we do not know;
    // the game must not run on others instead.
    if (mode_ == Mode::kGame && p_.files.IsNormalFile(path))
      Fatal({"Could not read " + path, "the file is there, but cannot be opened"}, ExitCode::kBadSettings);
    if (mode_ == Mode::kEditor) {
      settings_ = ParseSettings(std::nullopt);
      return;
    }
    settings_ = DefaultSettings();
    Log("no " + path + ": the game runs on the editor's defaults");
    return;
  }

  CheckedSettings checked = CheckSettings(*bytes, DefaultSettings());
  settings_ = std::move(checked.record);
  settings_problems_ = std::move(checked.problems);
  if (settings_problems_.empty()) return;
  Log(path + " cannot be used as it is: " + DescribeProblems(settings_problems_, settings_problems_.size()));
  // The editor opens the file and shows what it could read.
  if (mode_ == Mode::kEditor) return;
  Fatal({"The settings cannot be used.\n\n" + path + ":\n" + DescribeProblems(settings_problems_, 6) +
             "\n\nRun Settings.exe to correct them; it shows every setting it could read.",
         ""},
        ExitCode::kBadSettings);
}

void App::Load(std::string_view arguments) {
  mode_ = ChooseMode(arguments);
  Log(std::string("start: ") + (mode_ == Mode::kEditor ? "editor" : "game") + " mode, qova " +
      (version_.empty() ? "(no version)" : version_) + ", in " + folder_);
  LoadSettings();

  if (!p_.files.IsNormalFile(folder_ + kGameExe)) {
    Log("failure: " + folder_ + kGameExe + " is missing");
    p_.dialogs.Message("Brambleton not found!", "Game Exe Missing!");
    EndProgram(ExitCode::kGameMissing);
  }

  if (!p_.files.IsNormalFile(folder_ + kFreePlayExe)) {
    auto game = p_.files.ReadAll(folder_ + kGameExe);
    if (!game) Fatal({"Could not read " + folder_ + kGameExe + " to make the free-play copy", ""});
    Failure failure;
    if (!p_.files.WriteAtomic(folder_ + kFreePlayExeAsMade, MakeFreePlayImage(std::move(*game)), &failure))
      Fatal(failure);
    Log("made the free-play copy " + folder_ + kFreePlayExeAsMade);
  }

  if (mode_ == Mode::kEditor) {
    p_.shell.ShowEditor();
    return;
  }

  HideTaskbar();
  if (settings_.JoyId > 0) loadJoystick();
  if (CoversScreen(settings_)) {
    p_.shell.CoverScreen();
    LoadBezel();
  }
  p_.shell.EnableTimer(TimerId::kStart, true);
  p_.shell.RaiseMainWindow();
}

void App::OnTimer(TimerId id) {
  switch (id) {
    case TimerId::kStart: timStart_Timer(); break;
    case TimerId::kWFExit: TimWFExit_Timer(); break;
    case TimerId::kSpin: timSpin_Timer(); break;
  }
}

void App::timStart_Timer() {
  p_.shell.EnableTimer(TimerId::kStart, false);
  p_.shell.EnableTimer(TimerId::kWFExit, true);
  if (IsFirstOfApril(p_.clock.Today())) p_.shell.EnableTimer(TimerId::kSpin, true);
  LaunchGame();
}

void App::LaunchGame() {
  Failure failure;
  auto pid = p_.processes.Start(GameExecutablePath(settings_, folder_), GameCommandLine(settings_), folder_, &failure);
  game_.Started(pid.value_or(0), pid ? p_.processes.OpenWait(*pid) : nullptr);

  AttachGameWindow();

  // Without a handle the program stays up, idle, until an exit control ends it.
  ProcessWait* game = game_.wait();
  if (!game) return;
  for (;;) {
    switch (game->Wait(1)) {
      case WaitResult::kTimeout:
        p_.shell.PumpEvents();
        if (settings_.JoyId >= 1 && settings_.JoyForcePoll) PollJoystick();
        break;
      case WaitResult::kEnded:
      case WaitResult::kFailed:
        Log("end: the game ended by itself");
        EndProgram(ExitCode::kOrderly);
      case WaitResult::kOther:
        break;
    }
  }
}

void App::KeyDown(int key) {
  if (key == vk::kEscape) ExitBrambleton();
}

void App::ExitBrambleton() {
  SaveHighScores(p_.files, game_.GameMem(), folder_, settings_.FreePlay);
  // Alt+F4 goes only to the game's own window, brought to the front first,
  // so that shutdown can never close another program's window.
  if (const Hwnd window = game_.GameHwnd()) {
    if (p_.windows.Activate(window)) {
      p_.keyboard.Send(vk::kAlt, false);
      p_.keyboard.Send(vk::kF4, false);
      p_.keyboard.Send(vk::kAlt, true);
      p_.keyboard.Send(vk::kF4, true);
    }
    // A game that did not get the keys (no focus, or the Alt let go on the
    // way) gets what Alt+F4 leads to, so that it is never left running.
    if (!p_.windows.WaitGone(window, kGameCloseWaitMs)) p_.windows.PostClose(window);
  }
  RestoreTaskbar();
  Log("end: the exit control");
  Exit(ExitCode::kOrderly);
}

void App::Fatal(const Failure& failure, ExitCode code) {
  if (taskbar_.hidden()) RestoreTaskbar();
  Log("failure: " + failure.Text());
  p_.dialogs.Message(failure.Text(), "qova");
  Exit(code);
}

void App::EndProgram(ExitCode code) {
  // The desktop never stays without its taskbar once we are gone.
  if (taskbar_.hidden()) RestoreTaskbar();
  Exit(code);
}

void App::Exit(ExitCode code) {
  Log("exit code " + std::to_string(Code(code)));
  p_.shell.EndProgram(Code(code));
  std::abort();  // EndProgram does not return
}

}  // namespace qova
