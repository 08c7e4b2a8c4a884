// Start-up, launch, the wait for the game's window, and every way a run ends.
#include "control/app.h"

#include "bridge/poll.h"
#include "control/attach.h"
#include "gamemem/game_input.h"
#include "gamemem/high_scores.h"
#include "settings/run_log.h"

namespace qova {

App::App(Platform platform, std::string program_folder, std::string version)
    : keys_(platform.keyboard, platform.windows, platform.log),
      p_(platform),
      folder_(std::move(program_folder)),
      version_(std::move(version)),
      held_files_(p_.files, p_.clock, p_.log),
      stage_({p_.windows, p_.shell, p_.pictures, p_.files, p_.clock, p_.log}, settings_, folder_),
      taskbar_(p_.windows, &p_.log),
      lockdown_(p_.keyboard, p_.accessibility, p_.log),
      scores_(p_.files, p_.clock, p_.log),
      audits_(p_.files, p_.clock, p_.log),
      run_({p_.windows, p_.processes, p_.shell, p_.clock, p_.log, p_.ticks}, {keys_, scores_, audits_, stage_}, settings_,
           folder_),
      focus_(p_.windows, p_.processes, p_.clock, p_.log),
      metrics_(p_.files, p_.clock, p_.log),
      end_({keys_, scores_, audits_, run_.game(), taskbar_, lockdown_, p_.windows, p_.clock, p_.dialogs, p_.log,
            metrics_}),
      settings_saver_(p_.files),
      players_({p_.joystick, p_.clock, p_.keyboard, p_.log, exit_hold_, run_.game(), service_}, settings_) {
  scores_.Configure(folder_, settings_.FreePlay);
  settings_saver_.Configure(folder_ + kSettingsFile);
  audits_.Configure(folder_);
}

void App::UseSettings(const SettingsRecord& settings) {
  settings_ = settings;
  exit_hold_ = ExitHold(settings_.ExitHoldMs);
  scores_.Configure(folder_, settings_.FreePlay);
  service_ = ServiceMenu(settings_);
}

void App::LoadSettings() {
  const std::string path = folder_ + kSettingsFile;
  FileRead read = p_.files.Read(path);
  settings_problems_.clear();
  if (read.status == ReadStatus::kInUse) {
    FileInUse(path, read.reason);
    return;
  }
  if (read.status != ReadStatus::kRead) {
    // A file that is there but cannot be read holds settings we do not know;
    // the game must not run on others instead.
    if (mode_ == Mode::kGame && p_.files.IsNormalFile(path)) {
      Fatal({"Could not read " + path, "the file is there, but cannot be opened" +
                                           (read.reason.empty() ? "" : " (" + read.reason + ")")},
            ExitCode::kBadSettings);
      return;
    }
    if (mode_ == Mode::kEditor) {
      UseSettings(ParseSettings(std::nullopt));
      return;
    }
    UseSettings(DefaultSettings());
    Log(runlog::Event(runlog::kSettings, (p_.files.IsFolder(path) ? path + " is a folder, not a file" : "no " + path) +
                                             ": the game runs on the editor's defaults"));
    return;
  }
  const std::optional<std::string> bytes = std::move(read.bytes);

  CheckedSettings checked = CheckSettings(*bytes, DefaultSettings());
  UseSettings(checked.record);
  settings_problems_ = std::move(checked.problems);
  if (settings_problems_.empty()) return;
  Log(runlog::Event(runlog::kSettings, path + " cannot be used as it is: " +
                                           DescribeProblems(settings_problems_, settings_problems_.size())));
  // The editor opens the file and shows what it could read.
  if (mode_ == Mode::kEditor) return;
  Fatal({"The settings cannot be used.\n\n" + path + ":\n" + DescribeProblems(settings_problems_, 6) +
             "\n\nRun Settings.exe to correct them; it shows every setting it could read.",
         ""},
        ExitCode::kBadSettings);
}

void App::Load(std::string_view arguments) {
  mode_ = ChooseMode(arguments);
  end_.set_game_mode(mode_ == Mode::kGame);
  Log(runlog::StartEvent(mode_ == Mode::kEditor, version_, folder_));
  // One game at a time from one folder: a second qova leaves the first its
  // taskbar and its game, and only brings that game to the front.
  if (mode_ == Mode::kGame && !p_.processes.ClaimFolder(folder_)) {
    std::string input_failure;
    if (const Hwnd other = FindGameWindow()) p_.windows.BringToFront(other, input_failure);
    RequestEnd({EndRequest::Kind::kQuiet, ExitCode::kAlreadyRunning,
                "another qova runs a game from this folder already", "", "qova"});
    return;
  }
  held_files_.Begin();
  LookAtFiles();
}

void App::LookAtFiles() {
  // A virus scanner at boot opens a file unshared for a few seconds: the
  // settings and the table are read only once it lets go. The game mode
  // reads the table later, at the attachment, but a table that cannot be
  // read then is lost to the next save.
  std::vector<std::string> paths = {folder_ + kSettingsFile};
  if (mode_ == Mode::kGame) paths.push_back(folder_ + kHighScoreFile);
  const HeldFileWait::Seen seen = held_files_.Look(paths);
  switch (seen.state) {
    case HeldFileWait::State::kHeld:
      if (phase_ != Phase::kWaitingForFiles) {
        phase_ = Phase::kWaitingForFiles;
        p_.shell.EnableTimer(TimerId::kStart, true);
      }
      return;
    case HeldFileWait::State::kGivenUp:
      FileInUse(seen.path, seen.reason);
      return;
    case HeldFileWait::State::kFree:
      break;
  }
  if (phase_ == Phase::kWaitingForFiles) {
    p_.shell.EnableTimer(TimerId::kStart, false);
    phase_ = Phase::kStarting;
  }
  StartUp();
}

void App::FileInUse(const std::string& path, const std::string& reason) {
  const std::string name = path.substr(path.find_last_of('\\') + 1);
  Fatal({"Could not read " + path,
         name + " is in use: another program holds it open and did not let go of it within " +
             std::to_string(kHeldFileWaitMs / 1000) + " seconds" + (reason.empty() ? "" : " (" + reason + ")")},
        ExitCode::kFileInUse);
}

void App::StartUp() {
  LoadSettings();
  if (EndRequested()) return;
  // From here on every end of a game-mode run is told to the fleet.
  if (mode_ == Mode::kGame) metrics_.Configure(settings_.MetricsFolder, version_, [this] { return CabinetNow(); });

  if (!p_.files.IsNormalFile(folder_ + kGameExe)) {
    Log(runlog::FailureEvent(folder_ + kGameExe + " is missing"));
    // The end is asked for before the box shows, so that nothing pressed
    // meanwhile can end the run with another code.
    RequestEnd({EndRequest::Kind::kFailure, ExitCode::kGameMissing, runlog::CauseText(runlog::EndCause::kStartUp),
                "Brambleton not found!", "Game Exe Missing!"});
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
        Log(runlog::Event(runlog::kFreePlay, "made the free-play copy " + folder_ + kFreePlayExeAsMade));
      else
        failed = failure;
    } else {
      failed = Failure{"Could not read " + folder_ + kGameExe + " to make the free-play copy", ""};
    }
    if (failed && needed) {
      Fatal(*failed);
      return;
    }
    if (failed && mode_ == Mode::kEditor) Log(runlog::FailureEvent(failed->Text() + "; the editor opens all the same"));
    else if (failed)
      Log(runlog::Event(runlog::kFreePlay, "could not make the free-play copy (" + failed->Text() +
                                               "); free play is off, so the game runs"));
  }

  if (mode_ == Mode::kEditor) {
    p_.shell.ShowEditor();
    return;
  }

  Log(SettingsSummary(settings_));
  audits_.Load();
  // Locked before the watcher starts, which is told what to put back.
  lockdown_.Start(settings_);
  p_.shell.GuardDesktop(lockdown_.changed());
  HideTaskbar();
  // An exit key held as the run starts (a stuck key, a cat) must be let go
  // first; the controllers' buttons count from their first reading.
  const KeyStates held = p_.keyboard.HeldKeys(KeysTheTickReads(settings_));
  FirstExitReading(exit_control::kKeys | exit_control::kEscape,
                   (ExitKeysHeld(settings_, held) ? exit_control::kKeys : 0u) |
                       (Held(held, vk::kEscape) ? exit_control::kEscape : 0u),
                   Players::kAsTheRunStarts);
  if (settings_.JoyId > 0 || (settings_.Cocktail && settings_.JoyId2 > 0)) loadJoystick();
  if (EndRequested()) return;
  stage_.BeginScreenWait();
  LookForScreen();
}

void App::LookForScreen() {
  if (!stage_.ScreenReady()) {
    if (phase_ != Phase::kWaitingForScreen) {
      phase_ = Phase::kWaitingForScreen;
      p_.shell.EnableTimer(TimerId::kStart, true);
    }
    return;
  }
  if (phase_ == Phase::kWaitingForScreen) {
    p_.shell.EnableTimer(TimerId::kStart, false);
    phase_ = Phase::kStarting;
  }
  ShowCabinet();
}

void App::ShowCabinet() {
  if (const std::optional<Failure> failure = stage_.ShowBackdrop()) {
    Fatal(*failure);
    return;
  }
  p_.shell.EnableTimer(TimerId::kStart, true);
  p_.shell.RaiseMainWindow();
}

void App::OnTimer(TimerId id) {
  switch (id) {
    case TimerId::kStart:
      if (phase_ == Phase::kEnding) return;
      if (phase_ == Phase::kWaitingForFiles) LookAtFiles();
      else if (phase_ == Phase::kWaitingForScreen) LookForScreen();
      else timStart_Timer();
      break;
    // The tick's thread's: the end turns them off before it begins.
    case TimerId::kWFExit: TimWFExit_Timer(); break;
    case TimerId::kSpin: timSpin_Timer(); break;
  }
}

void App::FollowTicks() {
  if (!news_.seen.ticks_on()) return;
  // The controls as the ticks last told them count the seconds of play,
  // and the table seen last keeps its saves on schedule.
  if (const std::optional<AuditInputs>& controls = news_.seen.controls()) audits_.Look(*controls);
  if (const std::optional<HighScoreTable>& table = news_.seen.table()) scores_.Seen(*table);
  taskbar_.KeepHidden(p_.clock.NowMs());
  FollowDisplay();
  if (phase_ == Phase::kAttached) {
    focus_.Look(game().GameHwnd(), game().pid(), p_.shell.MainWindow());
    lockdown_.LetThrough(focus_.editor_in_front());
  }
}

void App::OnPass() {
  p_.ticks.RunNews();
  if (phase_ == Phase::kEnding) return;
  FollowTicks();
  // A bezel prepared for a new place is shown from the loop, off the tick.
  stage_.Look();
  metrics_.Look();
  ServiceSaves();
  // The game's run: a game gone started again, the attached one's answers
  // watched, the start's waits looked at again.
  Follow(run_.Look(phase_));
}

void App::timStart_Timer() {
  // The start timer comes again while the bezel is still being scaled.
  if (stage_.HoldsTheStart()) return;
  p_.shell.EnableTimer(TimerId::kStart, false);
  news_.seen.TicksBegin();
  p_.shell.EnableTimer(TimerId::kWFExit, true);
  if (IsFirstOfApril(p_.clock.Today())) p_.shell.EnableTimer(TimerId::kSpin, true);
  Follow(run_.Begin());
}

void App::Follow(const GameRun::Next& next) {
  if (const EndRequest* end = std::get_if<EndRequest>(&next)) {
    RequestEnd(*end);
    return;
  }
  // News the run took in on its way (see GameRun::StartAgain) may have
  // asked for the end: no phase replaces it.
  if (phase_ == Phase::kEnding) return;
  phase_ = std::get<Phase>(next);
  // The game's memory is gone: its table is no longer the one seen.
  if (phase_ == Phase::kRestarting) news_.seen.TableGone();
}

void App::OnGameEnded(bool failed) {
  // A game ended for not answering is started again already.
  if (phase_ == Phase::kEnding || phase_ == Phase::kRestarting) return;
  Follow(run_.GameEnded(failed));
}

CabinetState App::CabinetNow() const {
  CabinetState state;
  state.game_running = game().process() && !game().process()->Ended();
  if (audits_.loaded()) state.lifetime = audits_.Lifetime();
  if (const std::optional<std::int32_t> top = scores_.top_score()) state.high_score = *top;
  // Each player whose line asks for a controller, as the pair tells it.
  for (std::size_t player = 0; player < 2; ++player)
    if (pads().wanted()[player].joy_id > 0)
      state.controllers.push_back({static_cast<int>(player) + 1, news_.seen.present(player)});
  return state;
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

void App::KeyDown(int key) {
  if (key != vk::kEscape) return;
  if (phase_ == Phase::kEnding) {
    // The end keeps its first cause and exit code; the request still goes
    // in, so that the log shows it came.
    if (exit_hold_.hold_ms() == 0) ExitBrambleton();
    return;
  }
  // It counts from its key-down on, on the ticks for as long as it stays
  // down: a tap too short for a tick to see still shows, and is told.
  p_.ticks.Order([this] {
    exit_hold_.EscapeDown();
    ExitControl(ExitControls(p_.keyboard.HeldKeys(KeysTheTickReads(settings_))) | exit_control::kEscape);
  });
  p_.ticks.RunNews();
}

void App::FirstExitReading(unsigned read, unsigned held, std::string_view when) {
  using namespace exit_control;
  const unsigned stuck = exit_hold_.FirstReading(read, held);
  if (!stuck) return;
  std::vector<std::string> names;
  if (stuck & kKeys) names.push_back(settings_.ExitKeysAnd ? "the exit keys" : "the exit key");
  const bool escape_is_exit_key = settings_.KeyExit == vk::kEscape || settings_.KeyExit2 == vk::kEscape;
  if ((stuck & kEscape) && !((stuck & kKeys) && escape_is_exit_key)) names.push_back("Escape");
  const std::string buttons = settings_.ExitButtonsAndSet() ? "exit buttons" : "exit button";
  if (stuck & kButtons) names.push_back((settings_.Cocktail ? "player 1's " : "the ") + buttons);
  if (stuck & kButtons2) names.push_back("player 2's " + buttons);
  std::string what;
  for (std::size_t i = 0; i < names.size(); ++i) what += (i == 0 ? "" : " and ") + names[i];
  Log(runlog::ExitHeldAtStartEvent(what, when, exit_hold_.hold_ms()));
}

void App::ExitControl(unsigned held) {
  const ExitHold::Step step = exit_hold_.Look(held, p_.clock.NowMs());
  if (step.let_go_after_ms) Log(runlog::ExitLetGoEvent(*step.let_go_after_ms, exit_hold_.hold_ms()));
  // The bar and the end are the window thread's.
  if (exit_hold_.hold_ms() > 0 && news_.told.NewBar(step.bar))
    p_.ticks.Tell([this, bar = step.bar] { stage_.ShowExitBar(bar, game().GameHwnd()); });
  if (step.exit) {
    news_.told.End();
    p_.ticks.Tell([this] { ExitBrambleton(); });
  }
}

void App::ExitBrambleton() { Shutdown(runlog::CauseText(runlog::EndCause::kExitControl), ExitCode::kOrderly); }

void App::OnClose() {
  if (mode_ == Mode::kEditor) {
    RequestEnd({EndRequest::Kind::kQuiet, ExitCode::kOrderly, "", "", "qova"});
    return;
  }
  Shutdown(runlog::CauseText(runlog::EndCause::kCloseCommand), ExitCode::kOrderly);
}

bool App::OnQueryEndSession() {
  if (mode_ == Mode::kGame && phase_ != Phase::kEnding) {
    Log(runlog::Event(runlog::kScores, "the session is ending: saving the scores"));
    p_.ticks.Order([this] { scores_.SaveForTheEnd(game().GameMem()); });
  }
  return true;
}

void App::OnEndSession(bool ending) {
  if (!ending) return;
  if (mode_ == Mode::kEditor)
    RequestEnd({EndRequest::Kind::kQuiet, ExitCode::kOrderly, "", "", "qova"});
  else
    Shutdown(runlog::CauseText(runlog::EndCause::kSessionEnd), ExitCode::kOrderly);
  end_.SessionEnds();
}

void App::Shutdown(std::string_view cause, ExitCode code, const std::string& failure) {
  RequestEnd({EndRequest::Kind::kOrderly, code, std::string(cause), failure, "qova"});
}

void App::Fatal(const Failure& failure, ExitCode code) {
  Log(runlog::FailureEvent(failure.Text()));
  RequestEnd({EndRequest::Kind::kFailure, code, runlog::CauseText(runlog::EndCause::kStartUp), failure.Text(), "qova"});
}

void App::RequestEnd(EndRequest request) {
  if (!end_.Request(std::move(request))) return;
  phase_ = Phase::kEnding;
  // Nothing ticks any more: a tick under way on the tick's thread ends
  // first, and none sends anything after it. The loop runs the end's steps
  // once this handler returns, with what the last ticks told.
  p_.ticks.Order([this] { news_.told.End(); });
  p_.service_screen.HideService();
  for (TimerId id : {TimerId::kStart, TimerId::kWFExit, TimerId::kSpin}) p_.shell.EnableTimer(id, false);
  p_.ticks.RunNews();
}

}  // namespace qova
