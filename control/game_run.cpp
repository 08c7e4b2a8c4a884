// The game's start, its attachment, its restarts and the watch on its
// answers.
#include "control/game_run.h"

#include <cmath>

#include "control/attach.h"
#include "gamemem/game_input.h"
#include "gamemem/game_map.h"
#include "settings/run_log.h"

namespace qova {

GameRun::GameRun(Ports ports, Owners owners, const SettingsRecord& settings, const std::string& folder)
    : windows_(ports.windows),
      clock_(ports.clock),
      log_(ports.log),
      ticks_(ports.ticks),
      keys_(owners.keys),
      scores_(owners.scores),
      audits_(owners.audits),
      stage_(owners.stage),
      settings_(settings),
      game_(ports.processes, owners.keys),
      start_(ports.windows, ports.processes, ports.shell, ports.clock, ports.log, owners.scores, game_),
      hang_(ports.windows) {
  start_.Configure(folder);
}

GameRun::Next GameRun::Begin() { return Follow(start_.Begin(settings_)); }

GameRun::Next GameRun::Look(Phase phase) {
  // The game that went is started again at once (once a game ended for not
  // answering is gone): the new one gets its table from memory at the
  // attachment, whatever became of its write.
  if (phase == Phase::kRestarting &&
      (!game_.process() || game_.process()->Ended() || clock_.NowMs() >= restart_no_later_ms_)) {
    const Next next = Begin();
    if (!std::holds_alternative<Phase>(next)) return next;
    phase = std::get<Phase>(next);
  }
  if (phase == Phase::kAttached && hang_.Stopped(clock_.NowMs())) return NotAnswering();
  if (phase == Phase::kClosingLeftOver || phase == Phase::kWaitingForWindow) return Follow(start_.Look());
  return phase;
}

GameRun::Next GameRun::Follow(GameStart::State state) {
  switch (state) {
    case GameStart::State::kClosingLeftOver:
      return Phase::kClosingLeftOver;
    case GameStart::State::kWaitingForWindow:
      return Phase::kWaitingForWindow;
    case GameStart::State::kWindowReady:
      Attach();
      return Phase::kAttached;
    case GameStart::State::kNotWatched:
      if (FindGameWindow()) Attach();
      return Phase::kAttached;
    case GameStart::State::kNotStarted:
      return EndRequest{EndRequest::Kind::kOrderly, ExitCode::kGameNotStarted, "the game could not be started",
                        start_.failure(), "qova"};
    case GameStart::State::kNoWindow:
      return EndRequest{EndRequest::Kind::kOrderly, ExitCode::kNoGameWindow, "the game showed no window",
                        start_.failure(), "qova"};
  }
  return Phase::kStarting;
}

void GameRun::Attach() {
  // The game's window, memory and input are the tick's thread's from here:
  // set by orders, which it runs between two ticks.
  const Hwnd found = FindGameWindow();
  ticks_.Order([&] { game_.SetWindow(found); });
  const Hwnd GameHwnd = game_.GameHwnd();
  if (!GameHwnd) return;
  const ProcessId owner = windows_.OwnerProcess(GameHwnd);
  Log(runlog::Event(runlog::kGame, "window attached (process " + std::to_string(owner) + ")"));

  const Rect& screen_at = stage_.screen();
  const ScreenSize screen = SizeOf(screen_at);
  const bool rescale = ShouldRescale(stage_.bezel_visible(), screen, settings_);
  const float scale = rescale ? RescaleFactor(stage_.bezel_visible(), screen, settings_) : 0.0f;
  // An impossible scale abandons the rest of the attachment.
  const bool abandoned = rescale && !std::isfinite(scale);
  // The game's window is placed (for a new scale: brought up) before the
  // ticks take its memory, so that from the first tick that drives the game
  // the attachment's work on its window is done. With a new scale the
  // window is measured and placed once the game has taken it: a tick does
  // it a little later, the loop does not wait for it.
  if (!rescale) PlaceWindow(screen);
  else if (!abandoned) RaiseForRescale();
  PlayerUp up = PlayerUp::kOne;
  // One order: no tick reads the game's own table between the binding and
  // the table put into it.
  ticks_.Order([&] {
    game_.BindMemory(owner);
    MemoryManager& GameMem = *game_.GameMem();
    if (!GameMem.HasProcess())
      Log(runlog::FailureEvent("could not open the game's process " + std::to_string(owner) +
                               " to read and write its memory (" + GameMem.open_failure() +
                               "): for this run the game gets no table from HIScore.dat, no movement from the "
                               "controls and no free play, and its scores are not saved"));
    if (abandoned) return;
    if (rescale) AskForScale(scale);
    scores_.LoadInto(GameMem);
    if (settings_.ExtraLives != 2) GameMem.writeInteger(cells::LivesSetting.address, settings_.ExtraLives);
    CocktailFlip& cocktail = game_.cocktail();
    cocktail.Player1Rotation = GameMem.readByte(cells::ScreenRotation.address);
    cocktail.LastActivePlayer = 0;
    // A game started again after a crash starts with player 1 up, its
    // picture facing them, and the bezel with it.
    cocktail.up = PlayerUp::kOne;
    SetPlayer2Rotation(cocktail);
    up = cocktail.up;
  });
  if (abandoned) return;
  hang_.Watch(GameHwnd, clock_.NowMs());
  windows_.SetCursorPos(screen_at.right, screen_at.top);
  stage_.Turn(up);
}

void GameRun::PlaceAgain() {
  const Rect& screen = stage_.screen();
  windows_.SetCursorPos(screen.right, screen.top);
  if (ShouldRescale(stage_.bezel_visible(), SizeOf(screen), settings_)) {
    Rescale(SizeOf(screen));
    return;
  }
  PlaceWindow(SizeOf(screen));
}

void GameRun::PlaceWindow() { PlaceWindow(SizeOf(stage_.screen())); }

bool GameRun::Rescale(const ScreenSize& screen) {
  const float scale = RescaleFactor(stage_.bezel_visible(), screen, settings_);
  if (!std::isfinite(scale)) return false;
  RaiseForRescale();
  ticks_.Order([&] { AskForScale(scale); });
  return true;
}

void GameRun::RaiseForRescale() {
  const Hwnd GameHwnd = game_.GameHwnd();
  std::string why;
  if (!windows_.SetPos(GameHwnd, 0, 0, 0, 0, 0, swp::kNoSize | swp::kNoMove, &why))
    Log(runlog::FailureEvent("could not bring the game's window to the top (SetWindowPos: " + why +
                             "); the keys that rescale it may miss it"));
  // Keys go only to the game in front: a game that does not have it yet is
  // asked for it once, and the keys follow from the tick once it has.
  if (windows_.Foreground() != GameHwnd) {
    std::string input_failure;
    windows_.BringToFront(GameHwnd, input_failure);
  }
}

void GameRun::AskForScale(float scale) {
  game_.GameMem()->writeSingle(cells::DisplayScale.address, scale);
  rescale_due_ = true;
  SendRescale();
}

void GameRun::SendRescale() {
  // Alt+Z, then 2: the game applies the new scale.
  static constexpr KeyEvent kRescaleKeys[] = {{vk::kLeftAlt, false}, {vk::kZ, false}, {vk::kLeftAlt, true},
                                              {vk::kZ, true},        {vk::k2, false}, {vk::k2, true}};
  if (!rescale_due_ || !keys_.Tap(kRescaleKeys)) return;
  rescale_due_ = false;
  ticks_.Tell([this] { stage_.GameScaleSent(); });
}

void GameRun::PlaceWindow(const ScreenSize& screen) {
  const Hwnd GameHwnd = game_.GameHwnd();
  std::string why;
  if (!windows_.SetStyle(GameHwnd, windows_.GetStyle(GameHwnd) & kWsVisible, &why))
    Log(runlog::FailureEvent("could not take the frame off the game's window (SetWindowLong: " + why +
                             "); it keeps its frame"));
  if (!windows_.RemoveMenu(GameHwnd, &why))
    Log(runlog::FailureEvent("could not take the menu off the game's window (SetMenu: " + why +
                             "); it keeps its menu bar"));
  if (auto rect = windows_.GetRect(GameHwnd))
    if (auto place = GameWindowPlace(screen, *rect, settings_))
      if (!windows_.SetPos(GameHwnd, 0, stage_.screen().left + place->x, stage_.screen().top + place->y, 0, 0,
                           swp::kNoSize, &why))
        Log(runlog::FailureEvent("could not place the game's window (SetWindowPos: " + why +
                                 "); it stays where the game put it"));
}

GameRun::Next GameRun::GameEnded(bool failed) {
  ExitCode code = ExitCode::kOrderly;
  std::string cause;
  if (failed) {
    cause = runlog::CauseText(runlog::EndCause::kWaitFailed);
    code = ExitCode::kGameFailed;
  } else if (const std::optional<std::uint32_t> game_code =
                 game_.process() ? game_.process()->ExitCode() : std::nullopt;
             game_code && *game_code != 0) {
    if (runlog::IsCrashCode(*game_code)) {
      audits_.GameCrashed();
      if (settings_.RestartGame && StartAgain(runlog::CrashText(*game_code))) return Phase::kRestarting;
    }
    cause = runlog::CauseText(runlog::EndCause::kGameEndedWithCode, *game_code);
    code = ExitCode::kGameFailed;
  } else {
    cause = runlog::CauseText(runlog::EndCause::kGameEnded);
  }
  return EndRequest{EndRequest::Kind::kQuiet, code, cause, "", "qova"};
}

bool GameRun::StartAgain(const std::string& trouble) {
  constexpr int kMinutes = static_cast<int>(RestartBudget::kWindowMs / 60000);
  if (!restarts_.Allow(clock_.NowMs())) {
    Log(runlog::NoRestartEvent(trouble, RestartBudget::kMost, kMinutes));
    return false;
  }
  // The game's memory is gone, for the ticks first; what they told of it
  // counts before it is forgotten (news that asks for the end holds: App
  // keeps the end whatever phase this gives). What they last saw of its
  // table goes to the new game at its attachment, and to disk once the
  // file takes it.
  ticks_.Order([this] { game_.Gone(); });
  ticks_.RunNews();
  scores_.GameGone();
  hang_.Stop();
  audits_.GameGone();
  audits_.GameRestarted();
  Log(runlog::RestartEvent(trouble, restarts_.Recent(), RestartBudget::kMost, kMinutes));
  restart_no_later_ms_ = clock_.NowMs();
  return true;
}

GameRun::Next GameRun::StartAgainAsked() {
  // As for a game that stopped answering: the table it shows kept first,
  // then it is ended, its memory gone for the ticks.
  if (MemoryManager* memory = game_.GameMem()) ticks_.Order([&] { scores_.Note(*memory); });
  if (GameProcess* process = game_.process()) {
    const std::string which = "the game (process " + std::to_string(process->id()) + ")";
    if (process->End())
      Log(runlog::Event(runlog::kGame, "ended " + which + " to start it again, as the service menu asked"));
    else
      Log(runlog::FailureEvent("could not end " + which + " to start it again"));
  }
  ticks_.Order([this] { game_.Gone(); });
  ticks_.RunNews();
  scores_.GameGone();
  hang_.Stop();
  audits_.GameGone();
  Log(runlog::Event(runlog::kRestart, "the game starts again with the table it last showed, as the service menu asked"));
  restart_no_later_ms_ = clock_.NowMs() + kGoneWaitMs;
  return Phase::kRestarting;
}

GameRun::Next GameRun::NotAnswering() {
  // Its memory still reads: the table it shows is the last one, kept first.
  if (MemoryManager* memory = game_.GameMem()) ticks_.Order([&] { scores_.Note(*memory); });
  // Stopped, it counts as a crash.
  audits_.GameCrashed();
  const std::string trouble = runlog::NotAnsweringText(HangWatch::kNotAnsweringMs);
  if (GameProcess* process = game_.process()) {
    const std::string which = "the game (process " + std::to_string(process->id()) + ")";
    if (process->End())
      Log(runlog::Event(runlog::kGame, "ended " + which + ": " + trouble));
    else
      Log(runlog::FailureEvent("could not end " + which + ", whose window did not answer"));
  }
  if (settings_.RestartGame && StartAgain(trouble)) {
    restart_no_later_ms_ = clock_.NowMs() + kGoneWaitMs;
    return Phase::kRestarting;
  }
  return EndRequest{EndRequest::Kind::kQuiet, ExitCode::kGameFailed,
                    runlog::CauseText(runlog::EndCause::kNotAnswering,
                                      static_cast<std::uint32_t>(HangWatch::kNotAnsweringMs)),
                    "", "qova"};
}

}  // namespace qova
