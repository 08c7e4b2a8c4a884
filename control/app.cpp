// Start-up, launch, the wait for the game's window, and every way a run ends.
#include "control/app.h"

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
      game_(p_.processes, p_.keyboard),
      controller_(p_.joystick, p_.clock),
      scores_(p_.files, p_.clock, p_.log) {
  scores_.Configure(folder_, settings_.FreePlay);
}

void App::UseSettings(const SettingsRecord& settings) {
  settings_ = settings;
  scores_.Configure(folder_, settings_.FreePlay);
}

void App::LoadSettings() {
  const std::string path = folder_ + kSettingsFile;
  std::optional<std::string> bytes = p_.files.ReadAll(path);
  settings_problems_.clear();
  if (!bytes) {
    // A file that is there but cannot be read holds settings we do not know;
    // the game must not run on others instead.
    if (mode_ == Mode::kGame && p_.files.IsNormalFile(path)) {
      Fatal({"Could not read " + path, "the file is there, but cannot be opened"}, ExitCode::kBadSettings);
      return;
    }
    if (mode_ == Mode::kEditor) {
      UseSettings(ParseSettings(std::nullopt));
      return;
    }
    UseSettings(DefaultSettings());
    Log((p_.files.IsFolder(path) ? path + " is a folder, not a file" : "no " + path) +
        ": the game runs on the editor's defaults");
    return;
  }

  CheckedSettings checked = CheckSettings(*bytes, DefaultSettings());
  UseSettings(checked.record);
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
    if (const Hwnd other = FindGameWindow()) p_.windows.Activate(other);
    RequestEnd({EndRequest::Kind::kQuiet, ExitCode::kAlreadyRunning,
                "another qova runs a game from this folder already", "", "qova"});
    return;
  }
  LoadSettings();
  if (EndRequested()) return;

  if (!p_.files.IsNormalFile(folder_ + kGameExe)) {
    Log("failure: " + folder_ + kGameExe + " is missing");
    // The end is asked for before the box shows, so that nothing pressed
    // meanwhile can end the run with another code.
    RequestEnd({EndRequest::Kind::kFailure, ExitCode::kGameMissing, "", "Brambleton not found!",
                "Game Exe Missing!"});
    return;
  }

  if (!p_.files.IsNormalFile(folder_ + kFreePlayExe)) {
    // Only a run with free play needs the copy: without, one that cannot be
    // made (a read-only folder, say) is logged and the game runs; the editor
    // needs none, and says itself when Save will not work there.
    const bool needed = mode_ == Mode::kGame && settings_.FreePlay;
    std::optional<Failure> failed;
    if (auto game = p_.files.ReadAll(folder_ + kGameExe)) {
      Failure failure;
      if (p_.files.WriteAtomic(folder_ + kFreePlayExeAsMade, MakeFreePlayImage(std::move(*game)), &failure))
        Log("made the free-play copy " + folder_ + kFreePlayExeAsMade);
      else
        failed = failure;
    } else {
      failed = Failure{"Could not read " + folder_ + kGameExe + " to make the free-play copy", ""};
    }
    if (failed && needed) {
      Fatal(*failed);
      return;
    }
    if (failed && mode_ == Mode::kEditor) Log("failure: " + failed->Text() + "; the editor opens all the same");
    else if (failed) Log("could not make the free-play copy (" + failed->Text() + "); free play is off, so the game runs");
  }

  if (mode_ == Mode::kEditor) {
    p_.shell.ShowEditor();
    return;
  }

  Log(SettingsSummary(settings_));
  p_.shell.GuardDesktop();
  HideTaskbar();
  if (settings_.JoyId > 0) loadJoystick();
  if (EndRequested()) return;
  if (CoversScreen(settings_)) {
    p_.shell.CoverScreen();
    LoadBezel();
    if (EndRequested()) return;
  }
  p_.shell.EnableTimer(TimerId::kStart, true);
  p_.shell.RaiseMainWindow();
}

void App::OnTimer(TimerId id) {
  if (phase_ == Phase::kEnding) return;
  switch (id) {
    case TimerId::kStart: timStart_Timer(); break;
    case TimerId::kWFExit: TimWFExit_Timer(); break;
    case TimerId::kSpin: timSpin_Timer(); break;
  }
}

void App::OnPass() {
  if (phase_ == Phase::kWaitingForWindow) LookForGameWindow();
  if (phase_ != Phase::kWaitingForWindow && phase_ != Phase::kAttached) return;
  if (controller_.drives() && settings_.JoyForcePoll) PollJoystick();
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
    return;
  }
  std::unique_ptr<ProcessWait> wait = p_.processes.OpenWait(*pid);
  if (wait && !p_.shell.WatchGame(*pid)) wait.reset();
  game_.Started(*pid, std::move(wait));
  Log("game started: " + command_line + " (" + executable + "), process " + std::to_string(*pid));

  if (!game_.wait()) {
    // Without a handle to wait on there is one look for the window, and the
    // program stays up, idle, until an exit control ends it.
    Log("failure: cannot wait on the game's process " + std::to_string(*pid));
    if (FindGameWindow()) AttachGameWindow();
    phase_ = Phase::kAttached;
    return;
  }
  // The game shows its window when it is ready; until then, and should it
  // never show one, the exit controls keep working.
  phase_ = Phase::kWaitingForWindow;
  window_give_up_ms_ = p_.clock.NowMs() + kGameWindowWaitMs;
  LookForGameWindow();
}

void App::LookForGameWindow() {
  if (FindGameWindow() && game_.wait()->InputIdle()) {
    phase_ = Phase::kAttached;
    AttachGameWindow();
    return;
  }
  if (p_.clock.NowMs() < window_give_up_ms_) return;
  const std::string what = "The game (process " + std::to_string(game_.pid()) + ") showed no window of class \"" +
                           kGameWindowClass + "\" within " + std::to_string(kGameWindowWaitMs / 1000) + " seconds";
  Log("failure: " + what);
  Shutdown("the game showed no window", ExitCode::kNoGameWindow, what + ".");
}

void App::OnGameEnded(bool failed) {
  if (phase_ == Phase::kEnding) return;
  ExitCode code = ExitCode::kOrderly;
  std::string cause;
  if (failed) {
    cause = "the wait on the game failed";
    code = ExitCode::kGameFailed;
  } else if (const std::optional<std::uint32_t> game_code = game_.wait() ? game_.wait()->ExitCode() : std::nullopt;
             game_code && *game_code != 0) {
    cause = "the game ended by itself with code " + std::to_string(*game_code);
    code = ExitCode::kGameFailed;
  } else {
    cause = "the game ended by itself";
  }
  RequestEnd({EndRequest::Kind::kQuiet, code, cause, "", "qova"});
}

void App::StartUpBox(const std::string& text, const std::string& title) {
  if (mode_ == Mode::kGame)
    p_.dialogs.Notice(text, title, kStartUpNoticeSeconds);
  else
    p_.dialogs.Message(text, title);
}

void App::OnQuit(int exit_code) {
  RequestEnd({EndRequest::Kind::kQuiet, static_cast<ExitCode>(exit_code), "", "", "qova"});
}

void App::CloseLeftOverGames() {
  for (Hwnd window : p_.windows.FindAll(kGameWindowClass)) {
    const ProcessId owner = p_.windows.OwnerProcess(window);
    if (!IsOurGame(window)) continue;
    Log("a game of this folder was left running (process " + std::to_string(owner) +
        "): saving its table and closing it");
    MemoryManager left_over(p_.processes);
    left_over.PID(static_cast<std::int32_t>(owner));
    scores_.SaveLeftOver(left_over);
    p_.windows.PostClose(window);
    if (!p_.windows.WaitGone(window, kGameCloseWaitMs)) {
      Log("the game left running did not close; ending it");
      p_.processes.End(owner);
    }
  }
}

void App::KeyDown(int key) {
  if (phase_ == Phase::kEnding) return;
  if (key == vk::kEscape) ExitBrambleton();
}

void App::ExitBrambleton() { Shutdown("the exit control", ExitCode::kOrderly); }

void App::OnClose() {
  if (mode_ == Mode::kEditor) {
    RequestEnd({EndRequest::Kind::kQuiet, ExitCode::kOrderly, "", "", "qova"});
    return;
  }
  Shutdown("the close command (Alt+F4) on the backdrop", ExitCode::kOrderly);
}

bool App::OnQueryEndSession() {
  if (mode_ == Mode::kGame && phase_ != Phase::kEnding && !session_end_save_) {
    Log("the session is ending: saving the scores");
    session_end_save_ = scores_.SaveForTheEnd(game_.GameMem());
  }
  return true;
}

void App::OnEndSession(bool ending) {
  if (!ending) {
    session_end_save_.reset();
    return;
  }
  if (mode_ == Mode::kEditor) {
    RequestEnd({EndRequest::Kind::kQuiet, ExitCode::kOrderly, "", "", "qova"});
    return;
  }
  Shutdown("the end of the session", ExitCode::kOrderly);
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
    // A game that does not go (hung, say) is ended, so that the end is
    // bounded whatever the game does. At the end of the session the system
    // ends it.
    ProcessWait* wait = game_.wait();
    if (quick || !pid || !wait || wait->WaitEnded(kGameEndWaitMs)) return;
    if (p_.processes.End(pid))
      Log("the game (process " + std::to_string(pid) + ") did not close within " +
          std::to_string(kGameEndWaitMs / 1000) + " seconds of being asked: ended it");
  } else if (pid && game_.wait()) {
    // A game that never showed its window cannot be asked to close.
    if (p_.processes.End(pid)) Log("ended the game (process " + std::to_string(pid) + "), which showed no window");
  }
}

void App::Shutdown(std::string_view cause, ExitCode code, const std::string& failure) {
  RequestEnd({EndRequest::Kind::kOrderly, code, std::string(cause), failure, "qova"});
}

void App::Fatal(const Failure& failure, ExitCode code) {
  Log("failure: " + failure.Text());
  RequestEnd({EndRequest::Kind::kFailure, code, "", failure.Text(), "qova"});
}

void App::RequestEnd(EndRequest request) {
  if (end_) return;
  end_ = std::move(request);
  phase_ = Phase::kEnding;
  // Nothing ticks any more; the loop runs the end once this handler returns.
  for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin}) p_.shell.EnableTimer(id, false);
}

int App::Finish() {
  if (exit_code_) return *exit_code_;
  if (!end_) end_ = EndRequest{EndRequest::Kind::kQuiet, ExitCode::kOrderly, "", "", "qova"};
  exit_code_ = Code(end_->code);
  phase_ = Phase::kEnding;
  EndRequest& end = *end_;
  ExitCode code = end.code;

  keys_.ReleaseHeld();
  std::optional<Failure> not_saved;
  const bool session_ends = session_end_save_.has_value();
  if (end.kind == EndRequest::Kind::kOrderly) {
    not_saved = session_ends ? *session_end_save_ : scores_.SaveForTheEnd(game_.GameMem());
    CloseGame(session_ends);
  } else if (end.kind == EndRequest::Kind::kQuiet) {
    // The game has gone (or never came): a change it showed inside the gap
    // between saves is not lost with it.
    not_saved = scores_.SaveLastSeen();
  }
  // The desktop never stays without its taskbar once we are gone.
  if (taskbar_.hidden()) RestoreTaskbar();
  if (!end.cause.empty()) Log("end: " + end.cause);
  if (end.kind == EndRequest::Kind::kFailure) StartUpBox(end.box, end.title);
  // Nobody may be there to close a box while the session ends.
  if (end.kind == EndRequest::Kind::kOrderly && !end.box.empty() && !session_ends)
    p_.dialogs.Notice(end.box, "qova", kNoticeSeconds);
  if (not_saved) {
    if (!session_ends)
      p_.dialogs.Notice("The high scores were not saved.\n\n" + not_saved->Text() + ".", "qova", kNoticeSeconds);
    if (code == ExitCode::kOrderly) code = ExitCode::kScoresNotSaved;
  }
  exit_code_ = Code(code);
  Log("exit code " + std::to_string(*exit_code_));
  return *exit_code_;
}

}  // namespace qova
