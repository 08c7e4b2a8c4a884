#include "control/app.h"

#include <cstdlib>

namespace qova {

App::App(Platform platform, std::string program_folder)
    : p_(platform), folder_(std::move(program_folder)) {}

App::~App() = default;

void App::LoadSettings() { settings_ = ParseSettings(p_.files.ReadAll(folder_ + kSettingsFile)); }

void App::Load(std::string_view arguments) {
  LoadSettings();

  if (!p_.files.IsNormalFile(folder_ + kGameExe)) {
    p_.dialogs.Message("Brambleton not found!", "Game Exe Missing!");
    EndProgram();
  }

  if (!p_.files.IsNormalFile(folder_ + kFreePlayExe)) {
    auto game = p_.files.ReadAll(folder_ + kGameExe);
    if (!game) Fatal({"Could not read " + folder_ + kGameExe + " to make the free-play copy", ""});
    Failure failure;
    if (!p_.files.WriteAtomic(folder_ + kFreePlayExeAsMade, MakeFreePlayImage(std::move(*game)), &failure))
      Fatal(failure);
  }

  mode_ = ChooseMode(arguments);
  if (mode_ == Mode::kEditor) {
    p_.shell.ShowEditor();
    return;
  }

  HideTaskbar();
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

void App::HideTaskbar() {
  // The shell windows are only hidden, never moved or resized, so showing
  // them again restores them exactly.
  constexpr unsigned kFlags = swp::kHideWindow | swp::kNoMove | swp::kNoSize | swp::kNoZOrder | swp::kNoActivate;
  TaskbarHwnd = p_.windows.Find("Shell_traywnd", "");
  if (TaskbarHwnd) p_.windows.SetPos(TaskbarHwnd, 0, 0, 0, 0, 0, kFlags);
  StartButtonHwnd = p_.windows.Find("Button", "Start");
  if (StartButtonHwnd) p_.windows.SetPos(StartButtonHwnd, 0, 0, 0, 0, 0, kFlags);
  taskbar_hidden_ = true;
}

void App::RestoreTaskbar() {
  constexpr unsigned kFlags = swp::kShowWindow | swp::kNoMove | swp::kNoSize | swp::kNoZOrder | swp::kNoActivate;
  if (TaskbarHwnd) p_.windows.SetPos(TaskbarHwnd, 0, 0, 0, 0, 0, kFlags);
  if (StartButtonHwnd) p_.windows.SetPos(StartButtonHwnd, 0, 0, 0, 0, 0, kFlags);
  taskbar_hidden_ = false;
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
  game_pid_ = pid.value_or(0);
  std::unique_ptr<ProcessWait> game = pid ? p_.processes.OpenWait(*pid) : nullptr;

  AttachGameWindow();

  // Without a handle the program stays up, idle, until an exit control ends it.
  if (!game) return;
  for (;;) {
    switch (game->Wait(1)) {
      case WaitResult::kTimeout:
        p_.shell.PumpEvents();
        if (settings_.JoyId >= 1 && settings_.JoyForcePoll) PollJoystick();
        break;
      case WaitResult::kEnded:
      case WaitResult::kFailed:
        EndProgram();
      case WaitResult::kOther:
        break;
    }
  }
}

void App::AttachGameWindow() { GameHwnd = p_.windows.Find("RAROD Test Shell", nullptr); }

void App::TimWFExit_Timer() {}

void App::timSpin_Timer() {}

void App::PollJoystick() {}

void App::KeyDown(int vk) {
  if (vk == 27) ExitBrambleton();
}

void App::BringGameToTop() {
  if (GameHwnd) p_.windows.SetPos(GameHwnd, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove);
}

void App::ExitBrambleton() {
  // Alt+F4 goes only to the game's own window, brought to the front first,
  // so that shutdown can never close another program's window.
  if (GameHwnd) {
    BringGameToTop();
    p_.keyboard.Send(0x12, false);
    p_.keyboard.Send(0x73, false);
    p_.keyboard.Send(0x12, true);
    p_.keyboard.Send(0x73, true);
  }
  RestoreTaskbar();
  Exit(0);
}

void App::Fatal(const Failure& failure) {
  if (taskbar_hidden_) RestoreTaskbar();
  p_.dialogs.Message(failure.Text(), "qova");
  Exit(1);
}

void App::EndProgram() {
  // The desktop never stays without its taskbar once we are gone.
  if (taskbar_hidden_) RestoreTaskbar();
  Exit(0);
}

void App::Exit(int code) {
  p_.shell.EndProgram(code);
  std::abort();  // EndProgram does not return
}

}  // namespace qova
