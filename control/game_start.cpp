#include "control/game_start.h"

#include <cctype>
#include <utility>

#include "control/attach.h"
#include "control/launch.h"
#include "gamemem/game_map.h"
#include "gamemem/memory_manager.h"
#include "settings/run_log.h"

namespace qova {

namespace {
// File names compare without regard to letter case on Windows.
std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

bool GameStart::IsOurGame(Hwnd hwnd) {
  const ProcessId owner = windows_.OwnerProcess(hwnd);
  if (owner == 0) return false;
  if (owner == game_.pid()) return true;
  const std::string image = Lowered(processes_.ImagePath(owner));
  return image == Lowered(folder_ + kGameExe) || image == Lowered(folder_ + kFreePlayExe);
}

Hwnd GameStart::FindGameWindow() {
  // Only a window of the game we started is taken over; a window of the same
  // class in another program is never touched.
  for (Hwnd candidate : windows_.FindAll(kGameWindowClass))
    if (IsOurGame(candidate)) return candidate;
  return 0;
}

GameStart::State GameStart::Begin(const SettingsRecord& settings) {
  settings_ = settings;
  left_over_.clear();
  for (Hwnd window : windows_.FindAll(kGameWindowClass)) {
    if (!IsOurGame(window)) continue;
    const ProcessId owner = windows_.OwnerProcess(window);
    Log(runlog::Event(runlog::kGame, "a game of this folder was left running (process " + std::to_string(owner) +
                                         "): saving its table and closing it"));
    MemoryManager left_over(processes_);
    left_over.PID(static_cast<std::int32_t>(owner));
    scores_.SaveLeftOver(left_over);
    windows_.PostClose(window);
    left_over_.push_back(window);
  }
  if (left_over_.empty()) return Launch();
  give_up_ms_ = clock_.NowMs() + kLeftOverCloseWaitMs;
  return state_ = State::kClosingLeftOver;
}

GameStart::State GameStart::Look() {
  switch (state_) {
    case State::kClosingLeftOver: {
      std::erase_if(left_over_, [this](Hwnd window) { return !windows_.Exists(window); });
      if (!left_over_.empty() && clock_.NowMs() < give_up_ms_) return state_;
      for (Hwnd window : left_over_) {
        Log(runlog::Event(runlog::kGame, "the game left running did not close; ending it"));
        processes_.End(windows_.OwnerProcess(window));
      }
      left_over_.clear();
      return Launch();
    }
    case State::kWaitingForWindow:
      return LookForWindow();
    default:
      return state_;
  }
}

GameStart::State GameStart::Launch() {
  const std::string executable = GameExecutablePath(settings_, folder_);
  const std::string command_line = GameCommandLine(settings_);
  Failure failure;
  // A game to be started again after a crash must be let crash: Windows'
  // crash box would keep it, and the run, waiting for a person.
  if (settings_.RestartGame) processes_.NoCrashBoxes();
  std::unique_ptr<GameProcess> process = processes_.Start(executable, command_line, folder_, &failure);
  if (!process) {
    Log(runlog::FailureEvent(failure.Text()));
    failure_ = failure.Text() + ".\n\nCheck that " + executable + " is the game's program.";
    return state_ = State::kNotStarted;
  }
  const ProcessId pid = process->id();
  const bool watched = shell_.WatchGame(*process);
  game_.Started(std::move(process));
  Log(runlog::Event(runlog::kGame, "started " + command_line + " (" + executable + "), process " + std::to_string(pid)));
  if (!watched) {
    // Without a wait on its end there is one look for the window, and the
    // program stays up, idle, until an exit control ends it.
    Log(runlog::FailureEvent("cannot wait on the game's process " + std::to_string(pid)));
    return state_ = State::kNotWatched;
  }
  // The game shows its window when it is ready; until then, and should it
  // never show one, the exit controls keep working.
  give_up_ms_ = clock_.NowMs() + kWindowWaitMs;
  state_ = State::kWaitingForWindow;
  return LookForWindow();
}

GameStart::State GameStart::LookForWindow() {
  // Ready once its thread takes its messages, done with its start. (Not
  // WaitForInputIdle: asked again and again, Wine leaks a handle a time.)
  if (const Hwnd window = FindGameWindow(); window && windows_.Answered(window)) return state_ = State::kWindowReady;
  if (clock_.NowMs() < give_up_ms_) return state_;
  failure_ = "The game (process " + std::to_string(game_.pid()) + ") showed no window of class \"" +
             kGameWindowClass + "\" within " + std::to_string(kWindowWaitMs / 1000) + " seconds";
  Log(runlog::FailureEvent(failure_));
  failure_ += ".";
  return state_ = State::kNoWindow;
}

}  // namespace qova
