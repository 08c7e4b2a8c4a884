// How qova.exe ends, for a supervisor script: 0 only for an orderly end, a
// code of its own for each kind of failure. The README lists them.
#pragma once

#include <string_view>

namespace qova {

enum class ExitCode : int {
  // An exit control, Alt+F4, the end of the session, the game closing itself
  // normally; in editor mode a save or a close.
  kOrderly = 0,
  // Start-up could not go on: the free-play copy, the bezel picture or the
  // editor failed, and a box said why.
  kStartUpFailed = 1,
  // brambleton.exe is not in the program folder.
  kGameMissing = 2,
  // An unexpected fault inside qova.
  kFault = 3,
  // qova.cfg is damaged; a box named the line.
  kBadSettings = 4,
  // The game could not be started.
  kGameNotStarted = 5,
  // The game never showed its window.
  kNoGameWindow = 6,
  // The game ended by itself with a failure code, or was ended from outside.
  kGameFailed = 7,
  // HIScore.dat could not be saved at the end.
  kScoresNotSaved = 8,
  // Another qova runs a game from this folder already.
  kAlreadyRunning = 9,
  // qova.cfg or HIScore.dat stayed in use by another program for the whole
  // wait at start; a box named the file.
  kFileInUse = 10,
  // The operator chose "Start the cabinet again" in the service menu: the
  // run ended in order and qova starts again.
  kCabinetRestart = 11,
  // The operator chose "Shut the PC down" in the service menu: the run
  // ended in order and the system was asked to shut the PC down.
  kPcShutDown = 12,
};

constexpr int Code(ExitCode c) { return static_cast<int>(c); }

// What a code means, in the README's words; empty for a code qova never
// gives.
constexpr std::string_view Meaning(ExitCode c) {
  switch (c) {
    case ExitCode::kOrderly: return "an orderly end";
    case ExitCode::kStartUpFailed: return "start-up could not go on";
    case ExitCode::kGameMissing: return "brambleton.exe is not in the folder";
    case ExitCode::kFault: return "an unexpected fault inside qova";
    case ExitCode::kBadSettings: return "qova.cfg is damaged";
    case ExitCode::kGameNotStarted: return "the game could not be started";
    case ExitCode::kNoGameWindow: return "the game showed no window";
    case ExitCode::kGameFailed: return "the game failed or was ended from outside";
    case ExitCode::kScoresNotSaved: return "HIScore.dat could not be saved at the end";
    case ExitCode::kAlreadyRunning: return "another qova runs a game from this folder already";
    case ExitCode::kFileInUse: return "qova.cfg or HIScore.dat was in use by another program";
    case ExitCode::kCabinetRestart: return "the cabinet starts again, as the service menu asked";
    case ExitCode::kPcShutDown: return "the PC shuts down, as the service menu asked";
  }
  return {};
}

}  // namespace qova
