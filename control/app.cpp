// Start-up, launch and the wait loop, and every way a run ends.
#include "control/app.h"

#include <cstdlib>

#include "control/attach.h"
#include "gamemem/game_input.h"
#include "gamemem/high_scores.h"

namespace qova {

namespace {
// The system's ports with App's own keyboard in front of the system's.
Platform WithKeyboard(const Platform& p, KeyboardPort& keyboard) {
  return Platform{p.windows, keyboard, p.processes, p.files, p.clock,
                  p.dialogs, p.shell, p.pictures, p.joystick, p.log};
}
}  // namespace

App::App(Platform platform, std::string program_folder, std::string version)
    : keys_(platform.keyboard),
      p_(WithKeyboard(platform, keys_)),
      folder_(std::move(program_folder)),
      version_(std::move(version)),
      taskbar_(p_.windows),
      game_(p_.processes),
      controller_(p_.joystick, p_.clock) {}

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
    Log((p_.files.IsFolder(path) ? path + " is a folder, not a file" : "no " + path) +
        ": the game runs on the editor's defaults");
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
  // One game at a time from one folder: a second qova leaves the first its
  // taskbar and its game, and only brings that game to the front.
  if (mode_ == Mode::kGame && !p_.processes.ClaimFolder(folder_)) {
    Log("end: another qova runs a game from this folder already");
    if (const Hwnd other = FindGameWindow()) p_.windows.Activate(other);
    Exit(ExitCode::kAlreadyRunning);
  }
  LoadSettings();

  if (!p_.files.IsNormalFile(folder_ + kGameExe)) {
    Log("failure: " + folder_ + kGameExe + " is missing");
    p_.dialogs.Message("Brambleton not found!", "Game Exe Missing!");
    EndProgram(ExitCode::kGameMissing);
  }

  if (!p_.files.IsNormalFile(folder_ + kFreePlayExe)) {
    auto game = p_.files.ReadAll(folder_ + kGameExe);
    Failure failure{"Could not read " + folder_ + kGameExe + " to make the free-play copy", ""};
    if (game && p_.files.WriteAtomic(folder_ + kFreePlayExeAsMade, MakeFreePlayImage(std::move(*game)), &failure))
      Log("made the free-play copy " + folder_ + kFreePlayExeAsMade);
    else if (mode_ == Mode::kEditor)
      // The editor needs no copy; a folder it cannot write opens all the
      // same, and the editor says that Save will not work there.
      Log("failure: " + failure.Text() + "; the editor opens all the same");
    else
      Fatal(failure);
  }

  if (mode_ == Mode::kEditor) {
    p_.shell.ShowEditor();
    return;
  }

  Log(SettingsSummary(settings_));
  p_.shell.GuardDesktop();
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
  CloseLeftOverGames();

  const std::string executable = GameExecutablePath(settings_, folder_);
  const std::string command_line = GameCommandLine(settings_);
  Failure failure;
  const std::optional<ProcessId> pid = p_.processes.Start(executable, command_line, folder_, &failure);
  if (!pid) {
    Log("failure: " + failure.Text());
    Shutdown("the game could not be started", ExitCode::kGameNotStarted,
             failure.Text() + ".\n\nCheck that " + executable + " is the game's program.");
  }
  game_.Started(*pid, p_.processes.OpenWait(*pid));
  Log("game started: " + command_line + " (" + executable + "), process " + std::to_string(*pid));

  ProcessWait* game = game_.wait();
  if (!game) {
    // Without a handle to wait on there is one look for the window, and the
    // program stays up, idle, until an exit control ends it.
    Log("failure: cannot wait on the game's process " + std::to_string(*pid));
    if (FindGameWindow()) AttachGameWindow();
    return;
  }

  // The game shows its window when it is ready; until then, and should it
  // never show one, the exit controls keep working.
  const std::int64_t give_up = p_.clock.NowMs() + kGameWindowWaitMs;
  while (!(FindGameWindow() && game->InputIdle())) {
    if (p_.clock.NowMs() >= give_up) {
      const std::string what = "The game (process " + std::to_string(*pid) + ") showed no window of class \"" +
                               kGameWindowClass + "\" within " + std::to_string(kGameWindowWaitMs / 1000) +
                               " seconds";
      Log("failure: " + what);
      Shutdown("the game showed no window", ExitCode::kNoGameWindow, what + ".");
    }
    WaitOnGame(*game);
  }
  AttachGameWindow();
  for (;;) WaitOnGame(*game);
}

void App::WaitOnGame(ProcessWait& game) {
  switch (const WaitResult r = game.Wait(1)) {
    case WaitResult::kTimeout:
      p_.shell.PumpEvents();
      if (settings_.JoyId >= 1 && settings_.JoyForcePoll) PollJoystick();
      break;
    case WaitResult::kEnded:
    case WaitResult::kFailed:
      GameEnded(r);
    case WaitResult::kOther:
      break;
  }
}

void App::GameEnded(WaitResult how) {
  ExitCode code = ExitCode::kOrderly;
  if (how == WaitResult::kFailed) {
    Log("end: the wait on the game failed");
    code = ExitCode::kGameFailed;
  } else if (const std::optional<std::uint32_t> game_code = game_.wait()->ExitCode(); game_code && *game_code != 0) {
    Log("end: the game ended by itself with code " + std::to_string(*game_code));
    code = ExitCode::kGameFailed;
  } else {
    Log("end: the game ended by itself");
  }
  EndProgram(code);
}

void App::CloseLeftOverGames() {
  for (Hwnd window : p_.windows.FindAll(kGameWindowClass)) {
    const ProcessId owner = p_.windows.OwnerProcess(window);
    if (!IsOurGame(window)) continue;
    Log("a game of this folder was left running (process " + std::to_string(owner) +
        "): saving its table and closing it");
    MemoryManager left_over(p_.processes);
    left_over.PID(static_cast<std::int32_t>(owner));
    Failure failure;
    if (SaveHighScores(p_.files, &left_over, folder_, settings_.FreePlay, &failure) == SaveResult::kSaved)
      Log("saved " + folder_ + kHighScoreFile + " from the game left running");
    p_.windows.PostClose(window);
    if (!p_.windows.WaitGone(window, kGameCloseWaitMs)) {
      Log("the game left running did not close; ending it");
      p_.processes.End(owner);
    }
  }
}

void App::KeyDown(int key) {
  if (key == vk::kEscape) ExitBrambleton();
}

void App::ExitBrambleton() { Shutdown("the exit control", ExitCode::kOrderly); }

void App::OnClose() {
  if (shutting_down_) return;
  if (mode_ == Mode::kEditor) EndProgram(ExitCode::kOrderly);
  Shutdown("the close command (Alt+F4) on the backdrop", ExitCode::kOrderly);
}

bool App::OnQueryEndSession() {
  if (mode_ == Mode::kGame && !shutting_down_ && !session_end_save_) {
    Log("the session is ending: saving the scores");
    session_end_save_ = SaveForTheEnd();
  }
  return true;
}

void App::OnEndSession(bool ending) {
  if (!ending) {
    session_end_save_.reset();
    return;
  }
  if (mode_ == Mode::kEditor) EndProgram(ExitCode::kOrderly);
  if (!shutting_down_) Shutdown("the end of the session", ExitCode::kOrderly);
}

std::optional<Failure> App::SaveForTheEnd() {
  MemoryManager* memory = game_.GameMem();
  // No game attached: nothing to save, and HIScore.dat stays as it is.
  if (!memory) return std::nullopt;
  const std::string path = folder_ + kHighScoreFile;
  const std::optional<HighScoreTable> table = ReadTable(*memory, !settings_.FreePlay);
  if (!table) {
    Log("failure: the game's table could not be read; " + path + " stays as it was");
    return std::nullopt;
  }
  Failure failure;
  if (WriteTable(p_.files, folder_, *table, settings_.FreePlay, &failure) != SaveResult::kSaved) {
    // The file could not take the table; the log keeps it, so it is not lost.
    Log("failure: " + failure.Text() + "; the table was: " + TableFile(*table, settings_.FreePlay));
    if (failure.what.empty()) failure.what = "Could not save " + path;
    return failure;
  }
  Log("saved " + path + " (top score " + std::to_string(table->high_score) + ")");
  return std::nullopt;
}

void App::CloseGame(bool quick) {
  const ProcessId pid = game_.pid();
  if (const Hwnd window = game_.GameHwnd()) {
    // Alt+F4 goes only to the game's own window, brought to the front first,
    // so that shutdown can never close another program's window.
    if (!quick && p_.windows.Activate(window)) {
      p_.keyboard.Send(vk::kAlt, false);
      p_.keyboard.Send(vk::kF4, false);
      p_.keyboard.Send(vk::kAlt, true);
      p_.keyboard.Send(vk::kF4, true);
    }
    // A game that did not get the keys (no focus, or the Alt let go on the
    // way) gets what Alt+F4 leads to, so that it is never left running.
    if (quick || !p_.windows.WaitGone(window, kGameCloseWaitMs)) p_.windows.PostClose(window);
  } else if (pid && game_.wait()) {
    // A game that never showed its window cannot be asked to close.
    if (p_.processes.End(pid)) Log("ended the game (process " + std::to_string(pid) + "), which showed no window");
  }
}

void App::Shutdown(std::string_view cause, ExitCode code, const std::string& failure) {
  shutting_down_ = true;
  p_.shell.EnableTimer(TimerId::kWFExit, false);
  keys_.ReleaseHeld();
  std::optional<Failure> not_saved = session_end_save_ ? *session_end_save_ : SaveForTheEnd();
  const bool session_ends = session_end_save_.has_value();
  CloseGame(session_ends);
  RestoreTaskbar();
  Log("end: " + std::string(cause));
  // Nobody may be there to close a box while the session ends.
  if (!failure.empty() && !session_ends) p_.dialogs.Notice(failure, "qova", kNoticeSeconds);
  if (not_saved) {
    if (!session_ends)
      p_.dialogs.Notice("The high scores were not saved.\n\n" + not_saved->Text() + ".", "qova", kNoticeSeconds);
    if (code == ExitCode::kOrderly) code = ExitCode::kScoresNotSaved;
  }
  Exit(code);
}

void App::Fatal(const Failure& failure, ExitCode code) {
  keys_.ReleaseHeld();
  if (taskbar_.hidden()) RestoreTaskbar();
  Log("failure: " + failure.Text());
  p_.dialogs.Message(failure.Text(), "qova");
  Exit(code);
}

void App::EndProgram(ExitCode code) {
  keys_.ReleaseHeld();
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
