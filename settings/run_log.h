// qova.log, the operator's log: its one contract. The line format
// ("2026-12-17 12:03:04.123 qova[1234] end: the exit control"), the names
// of its events, the causes of a run's end, and the reading of a log back
// into the last run. The writer (platform/win32/file_log), the watcher, the
// run's owners in control/ and the editor's "Last run:" line all use these
// names; a renamed event changes writer and reader together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/exit_codes.h"

namespace qova::runlog {

// ---- the line
struct Stamp {
  unsigned year, month, day, hour, minute, second, millis;
};
// One event as one line, with its CRLF; line breaks inside the event become
// spaces so that an event is never two lines.
std::string FormatLine(const Stamp& at, unsigned long pid, std::string_view event);

// ---- the events: a name, then what it says
inline constexpr std::string_view kStart = "start: ";
inline constexpr std::string_view kGameMode = "game mode";
inline constexpr std::string_view kEditorMode = "editor mode";
inline constexpr std::string_view kEnd = "end: ";
inline constexpr std::string_view kExitCode = "exit code ";
inline constexpr std::string_view kFailure = "failure: ";
inline constexpr std::string_view kSaved = "saved ";
inline constexpr std::string_view kWatcher = "watcher: ";
// Events the reader does not take apart, named here all the same.
inline constexpr std::string_view kFocus = "focus: ";
inline constexpr std::string_view kKeys = "keys: ";
inline constexpr std::string_view kController = "controller: ";
inline constexpr std::string_view kStartupShortcut = "startup shortcut: ";
inline constexpr std::string_view kDisplay = "display: ";
inline constexpr std::string_view kRestart = "restart: ";
inline constexpr std::string_view kExitHold = "exit hold: ";
inline constexpr std::string_view kAudits = "audits: ";
inline constexpr std::string_view kMetrics = "metrics: ";
inline constexpr std::string_view kTaskbar = "taskbar: ";
inline constexpr std::string_view kLockdown = "lockdown: ";
inline constexpr std::string_view kService = "service: ";
inline constexpr std::string_view kSettings = "settings: ";
inline constexpr std::string_view kFiles = "files: ";
inline constexpr std::string_view kFreePlay = "free play: ";
inline constexpr std::string_view kGame = "game: ";
inline constexpr std::string_view kScores = "scores: ";
inline constexpr std::string_view kEnding = "ending: ";

// An event of the name `name` (one of the k... names above) that says `text`.
std::string Event(std::string_view name, std::string_view text);
// Whether `event` begins with one of the names above, as every event does.
bool Named(std::string_view event);

std::string StartEvent(bool editor, std::string_view version, std::string_view folder);
std::string EndEvent(std::string_view cause);
// "exit code 4 (qova.cfg is damaged)".
std::string ExitCodeEvent(int code);
std::string FailureEvent(std::string_view text);
// HIScore.dat at `path` was saved; `how` says when or which table.
std::string SavedEvent(std::string_view path, std::string_view how);
// The watcher's line when qova ended without its own end, and what the
// watcher did then.
inline constexpr std::string_view kWatcherShowedTaskbar = "the taskbar is shown again";
inline constexpr std::string_view kWatcherLeftToNewRun =
    "a new run holds this folder, so the taskbar and the settings are left to it";
std::string WatcherEvent(unsigned long qova_pid, unsigned long code, std::string_view then);

// A player's controller event; `player` 0 outside cocktail mode, where the
// controller is nobody's in particular: "controller: player 2: ...".
std::string ControllerEvent(int player, std::string_view text);

// What ended the game so that it may be started again: a crash, by its code
// ("the game crashed (0xC0000005, access violation)"), or a window that did
// not answer for `ms`.
std::string CrashText(std::uint32_t game_code);
std::string NotAnsweringText(std::int64_t ms);
// The game is started again after `trouble` (one of the texts above), with
// the table it last showed: the `n`th restart of at most `most` within
// `minutes`.
std::string RestartEvent(std::string_view trouble, int n, int most, int minutes);
std::string RestartEvent(std::uint32_t game_code, int n, int most, int minutes);
// Once more than that: it is not started again, and the run ends.
std::string NoRestartEvent(std::string_view trouble, int most, int minutes);
std::string NoRestartEvent(std::uint32_t game_code, int most, int minutes);
// The exit control let go after `held_ms` of the `hold_ms` it must be held:
// the run goes on.
std::string ExitLetGoEvent(std::int64_t held_ms, std::int64_t hold_ms);
// The exit control was held as it was first read (a stuck button, say):
// `what` names the controls held, `when` says when that was ("as the run
// starts"); it counts once let go and held `hold_ms` (0: pressed) again.
std::string ExitHeldAtStartEvent(std::string_view what, std::string_view when, std::int64_t hold_ms);
// A game that ended with this code crashed (an exception code, 0xC0000000
// and up), rather than ending on its own.
constexpr bool IsCrashCode(std::uint32_t game_code) { return game_code >= 0xC0000000u; }

// ---- the causes of an end that the end: line names
enum class EndCause {
  kExitControl,
  kCloseCommand,
  kSessionEnd,
  kGameEnded,          // by itself: code 0, and no end was asked for
  kGameEndedWithCode,  // any other code: a crash, a failure, or ended from outside
  kWaitFailed,
  kStartUp,            // start-up could not go on; the failure: line says why
  kNotAnswering,       // the game's window stopped answering, and it was ended
  kServiceExit,        // the service menu's exit to the desktop
  kServiceRestart,     // the service menu's start of the cabinet again
  kServiceShutDown,    // the service menu's shut-down of the PC
};
// The cause's words; `game_code` only for kGameEndedWithCode, and for
// kNotAnswering the time it did not answer, in ms.
std::string CauseText(EndCause cause, std::uint32_t game_code = 0);
// A game's exit code as the log gives it: in hex, with its meaning where
// Windows has one ("0xC0000005, access violation"); a small code, which is
// the program's own, also in decimal ("3 (0x00000003)").
std::string GameCodeText(std::uint32_t code);
// True for the cause of a run that never got to its game.
bool StartUpFailed(std::string_view cause);
// True for the causes someone asked for (an exit control, a close, the
// session), which the reader words as "ended by".
bool AskedFor(std::string_view cause);

// ---- reading a log back
struct LastRun {
  std::string stamp;  // the run's start, "2026-12-17 12:03:04.123"
  std::optional<std::string> cause;
  std::optional<std::string> failure;  // the first
  std::optional<ExitCode> exit_code;
  bool saved = false;
  // How often the game crashed and was started again during it.
  int restarts = 0;
  // What the watcher said of it, without its name.
  std::optional<std::string> watcher;
};
// The last run of the game in `log` (qova.log's bytes); nullopt when it holds
// none, or is not qova's.
std::optional<LastRun> ReadLastRun(std::string_view log);

}  // namespace qova::runlog
