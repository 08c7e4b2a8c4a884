#include "control/app.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "control/attach.h"
#include "gamemem/game_map.h"
#include "gamemem/high_scores.h"

namespace qova {

namespace {
// File names compare without regard to letter case on Windows.
std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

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

bool App::IsOurGame(Hwnd hwnd) {
  ProcessId owner = p_.windows.OwnerProcess(hwnd);
  if (owner == 0) return false;
  if (owner == game_pid_) return true;
  std::string image = Lowered(p_.processes.ImagePath(owner));
  return image == Lowered(folder_ + kGameExe) || image == Lowered(folder_ + kFreePlayExe);
}

void App::AttachGameWindow() {
  // Only a window of the game we started is taken over; a window of the same
  // class in another program is never touched.
  GameHwnd = 0;
  for (Hwnd candidate : p_.windows.FindAll(kGameWindowClass)) {
    if (IsOurGame(candidate)) {
      GameHwnd = candidate;
      break;
    }
  }
  if (!GameHwnd) return;

  GameMem = std::make_unique<MemoryManager>(p_.processes);
  GameMem->PID(static_cast<std::int32_t>(p_.windows.OwnerProcess(GameHwnd)));

  ScreenSize screen = p_.windows.Screen();
  if (ShouldRescale(bezel_visible(), screen, settings_)) {
    float scale = RescaleFactor(bezel_visible(), screen, settings_);
    // An impossible scale abandons the rest of the attachment.
    if (!std::isfinite(scale)) return;
    GameMem->writeSingle(cells::DisplayScale.address, scale);
    p_.windows.SetPos(GameHwnd, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove);
    p_.keyboard.Send(0xA4, false);
    p_.keyboard.Send(0x5A, false);
    p_.keyboard.Send(0xA4, true);
    p_.keyboard.Send(0x5A, true);
    p_.keyboard.Send(0x32, false);
    p_.keyboard.Send(0x32, true);
    p_.clock.SleepMs(50);
  }

  p_.windows.SetStyle(GameHwnd, p_.windows.GetStyle(GameHwnd) & kWsVisible);
  p_.windows.RemoveMenu(GameHwnd);
  if (auto rect = p_.windows.GetRect(GameHwnd))
    if (auto place = GameWindowPlace(screen, *rect, settings_))
      p_.windows.SetPos(GameHwnd, 0, place->x, place->y, 0, 0, swp::kNoSize);

  LoadHighScores(p_.files, GameMem.get(), folder_);
  p_.windows.SetCursorPos(screen.width, 0);
  if (settings_.ExtraLives != 2) GameMem->writeInteger(cells::LivesSetting.address, settings_.ExtraLives);
  Player1Rotation = GameMem->readByte(cells::ScreenRotation.address);
  LastActivePlayer = 0;
  SetPlayer2Rotation();
}

void App::SetPlayer2Rotation() {
  switch (Player1Rotation) {
    case 0:
    case 64:
    case 128:
    case 192:
      Player2Rotation = SecondPlayerRotation(Player1Rotation);
      break;
    default:
      break;  // any other value leaves it as it was
  }
}

void App::KeyDown(int vk) {
  if (vk == 27) ExitBrambleton();
}

void App::BringGameToTop() {
  if (GameHwnd) p_.windows.SetPos(GameHwnd, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove);
}

void App::ExitBrambleton() {
  SaveHighScores(p_.files, GameMem.get(), folder_, settings_.FreePlay);
  // Alt+F4 goes only to the game's own window, brought to the front first,
  // so that shutdown can never close another program's window.
  if (GameHwnd) {
    if (p_.windows.Activate(GameHwnd)) {
      p_.keyboard.Send(0x12, false);
      p_.keyboard.Send(0x73, false);
      p_.keyboard.Send(0x12, true);
      p_.keyboard.Send(0x73, true);
    }
    // A game that did not get the keys (no focus, or the Alt let go on the
    // way) gets what Alt+F4 leads to, so that it is never left running.
    if (!p_.windows.WaitGone(GameHwnd, kGameCloseWaitMs)) p_.windows.PostClose(GameHwnd);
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
