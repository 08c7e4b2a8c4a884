/*
 * Composes the events of the run's log and reads the last game run back out of them. Each event is
 * a fixed prefix with its details behind it, and FormatLine puts the time and process number in
 * front. ReadLastRun takes the lines apart again and knows the events by those same prefixes,
 * while other functions here compare an end cause with the texts in kCauses. The wording is
 * therefore a file format: when a prefix or cause text changes, lines already in a log are no
 * longer recognised.
 */
#include "settings/run_log.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qova::runlog {

namespace {

constexpr std::string_view kMark = " qova[";
// Must equal the width of the time that FormatLine prints, as Parse cuts the line at this place.
constexpr std::size_t kStampLength = 23;  // "2026-12-17 12:03:04.123"

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The parts are views into the log text handed to Parse, which has to outlive them.
struct Line {
  std::string_view stamp;
  std::string_view pid;
  std::string_view event;
};

std::optional<Line> Parse(std::string_view line) {
  // The length test comes first: it makes the substr valid and the fixed positions of the stamp
  // below readable.
  if (line.size() <= kStampLength || line.substr(kStampLength, kMark.size()) != kMark) return std::nullopt;
  const std::string_view stamp = line.substr(0, kStampLength);
  // Only the separators are checked, not the digits between them.
  if (stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ' || stamp[13] != ':' || stamp[16] != ':' ||
      stamp[19] != '.')
    return std::nullopt;
  const std::size_t pid_at = kStampLength + kMark.size();
  // For a line that begins "2026-12-17 12:03:04.123 qova[812] " the number starts at 29, the
  // bracket is found at 32 and the event starts at 34.
  const std::size_t close = line.find("] ", pid_at);
  if (close == std::string_view::npos) return std::nullopt;
  return Line{stamp, line.substr(pid_at, close - pid_at), line.substr(close + 2)};
}

// Indexed by the value of EndCause, so the order here must follow that enum. The two texts that
// end in a blank are completed by CauseText with a code or a time.
constexpr std::string_view kCauses[] = {
    "the exit control",
    "the close command (Alt+F4) on the backdrop",
    "the end of the session",
    "the game ended by itself",
    "the game ended with code ",
    "the wait on the game failed",
    "start-up could not go on",
    "the game's window did not answer for ",
    "the service menu's exit to the desktop",
    "the service menu's start of the cabinet again",
    "the service menu's shut-down of the PC",
};

// The exception and status codes a game's process most often ends with,
// by their names in Windows' documentation, in plain words.
struct Status {
  std::uint32_t code;
  const char* meaning;
};
// GameCodeText searches this from the top, so the order is free. A code that is not listed is
// shown as its number alone.
constexpr Status kStatuses[] = {
    {0x40010004, "ended by a debugger"},
    {0x40000015, "the program called abort"},
    {0x80000003, "a breakpoint was hit"},
    {0xC0000005, "access violation"},
    {0xC0000008, "invalid handle"},
    {0xC0000017, "out of memory"},
    {0xC000001D, "illegal instruction"},
    {0xC000008E, "floating-point division by zero"},
    {0xC0000091, "floating-point overflow"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC00000FD, "stack overflow"},
    {0xC0000135, "a DLL it needs was not found"},
    {0xC0000139, "an entry point it needs was not found in a DLL"},
    {0xC0000142, "a DLL failed to start"},
    {0xC000013A, "ended by Ctrl+C or its console closing"},
    {0xC0000374, "heap corruption"},
    {0xC0000409, "stack buffer overrun (the program ended itself at once)"},
    {0xC0000420, "an assertion failed"},
    {0xE06D7363, "an unhandled C++ exception"},
};

}  // namespace

std::string FormatLine(const Stamp& at, unsigned long pid, std::string_view event) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u qova[%lu] ", at.year, at.month, at.day,
                at.hour, at.minute, at.second, at.millis, pid);
  std::string line = stamp;
  // A line break inside an event would split it in two for ReadLastRun, and the second half would
  // have no stamp.
  for (char c : event) line += (c == '\r' || c == '\n') ? ' ' : c;
  line += "\r\n";
  return line;
}

// The mode comes straight after kStart because ReadLastRun looks for the two joined together,
// which is how it passes over the editor's runs.
std::string StartEvent(bool editor, std::string_view version, std::string_view folder) {
  return std::string(kStart) + std::string(editor ? kEditorMode : kGameMode) + ", qova " +
         (version.empty() ? std::string("(no version)") : std::string(version)) + ", in " + std::string(folder);
}
std::string EndEvent(std::string_view cause) { return std::string(kEnd) + std::string(cause); }
// The number comes first, with a blank before the bracket, as ReadLastRun expects: 4 becomes "4
// (qova.cfg is damaged)". A code without a meaning is written as the bare number.
std::string ExitCodeEvent(int code) {
  std::string text = std::string(kExitCode) + std::to_string(code);
  const std::string_view meaning = Meaning(static_cast<ExitCode>(code));
  if (!meaning.empty()) text += " (" + std::string(meaning) + ")";
  return text;
}
std::string Event(std::string_view name, std::string_view text) { return std::string(name) + std::string(text); }
// Compares prefixes against a list kept by hand: an event name added elsewhere must be added here
// too, or its lines count as unnamed.
bool Named(std::string_view event) {
  for (std::string_view name : {kStart, kEnd, kExitCode, kFailure, kSaved, kWatcher, kFocus, kKeys, kController,
                                kStartupShortcut, kDisplay, kRestart, kExitHold, kSettings, kFiles, kFreePlay, kGame,
                                kScores, kEnding, kAudits, kMetrics, kTaskbar, kLockdown, kService})
    if (StartsWith(event, name)) return true;
  return false;
}
std::string FailureEvent(std::string_view text) { return Event(kFailure, text); }
std::string SavedEvent(std::string_view path, std::string_view how) {
  return std::string(kSaved) + std::string(path) + " " + std::string(how);
}
// ReadLastRun matches the words up to the closing bracket to tie this line to the run it speaks
// of, so they must stay the same in both places.
std::string WatcherEvent(unsigned long qova_pid, unsigned long code, std::string_view then) {
  return std::string(kWatcher) + "qova (process " + std::to_string(qova_pid) +
         ") ended without its shutdown, with code " + std::to_string(code) + "; " + std::string(then);
}

namespace {
// Rounds to the nearest tenth and drops a zero tenth: 1250 ms gives 13 tenths and "1.3 s", 3000 ms
// gives "3 s".
std::string Seconds(std::int64_t ms) {
  const std::int64_t tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}
}  // namespace

namespace {
// What tells a restart from the trouble that ends the run, for the reader;
// a log of an older qova says it in its own words.
constexpr std::string_view kStartsAgain = "; it starts again with the table it last showed (";
constexpr std::string_view kStartsAgainBefore = "; its scores saved, it starts again (";
}  // namespace

// A player number of 0 or less leaves the player out, for text that concerns no single one.
std::string ControllerEvent(int player, std::string_view text) {
  return std::string(kController) + (player > 0 ? "player " + std::to_string(player) + ": " : "") + std::string(text);
}

std::string CrashText(std::uint32_t game_code) { return "the game crashed (" + GameCodeText(game_code) + ")"; }
std::string NotAnsweringText(std::int64_t ms) {
  return "the game's window did not answer for " + Seconds(ms);
}

// The words of kStartsAgain in the middle are what ReadLastRun counts as a restart.
std::string RestartEvent(std::string_view trouble, int n, int most, int minutes) {
  return std::string(kRestart) + std::string(trouble) + std::string(kStartsAgain) + std::to_string(n) +
         " of at most " + std::to_string(most) + " restarts in " + std::to_string(minutes) + " minutes)";
}
std::string RestartEvent(std::uint32_t game_code, int n, int most, int minutes) {
  return RestartEvent(CrashText(game_code), n, most, minutes);
}
// Has the same kRestart prefix as a restart but neither of the phrases ReadLastRun searches for,
// so giving up is not counted as one more restart.
std::string NoRestartEvent(std::string_view trouble, int most, int minutes) {
  return std::string(kRestart) + std::string(trouble) + " after " + std::to_string(most) + " restarts in " +
         std::to_string(minutes) + " minutes: it is not started again, the run ends";
}
std::string NoRestartEvent(std::uint32_t game_code, int most, int minutes) {
  return NoRestartEvent(CrashText(game_code), most, minutes);
}
std::string ExitLetGoEvent(std::int64_t held_ms, std::int64_t hold_ms) {
  return std::string(kExitHold) + "the exit control was let go after " + Seconds(held_ms) + " of " + Seconds(hold_ms) +
         ": the run goes on";
}
// A hold time of 0 means that a press is enough, so the text ends in "pressed again"; with 3000 it
// ends in "held 3 s again".
std::string ExitHeldAtStartEvent(std::string_view what, std::string_view when, std::int64_t hold_ms) {
  return std::string(kExitHold) + "the exit control is held " + std::string(when) + " (" + std::string(what) +
         "): it counts once it is let go and " + (hold_ms > 0 ? "held " + Seconds(hold_ms) : "pressed") + " again";
}

std::string GameCodeText(std::uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  // Small codes are given in decimal first, so 3 reads "3 (0x00000003)". Larger ones stay in hex,
  // with their meaning when the table has it: "0xC0000005, access violation".
  if (code < 0x10000) return std::to_string(code) + " (" + hex + ")";
  for (const Status& s : kStatuses)
    if (s.code == code) return std::string(hex) + ", " + s.meaning;
  return hex;
}

// `game_code` has two uses: the exit code for kGameEndedWithCode, and the milliseconds waited for
// kNotAnswering. For other causes it is ignored.
std::string CauseText(EndCause cause, std::uint32_t game_code) {
  std::string text(kCauses[static_cast<std::size_t>(cause)]);
  if (cause == EndCause::kGameEndedWithCode) text += GameCodeText(game_code);
  if (cause == EndCause::kNotAnswering) text += Seconds(game_code);
  return text;
}

bool StartUpFailed(std::string_view cause) { return cause == kCauses[static_cast<std::size_t>(EndCause::kStartUp)]; }

// Comparing whole texts works because none of these causes gets a number added by CauseText.
bool AskedFor(std::string_view cause) {
  for (EndCause c : {EndCause::kExitControl, EndCause::kCloseCommand, EndCause::kSessionEnd, EndCause::kServiceExit,
                     EndCause::kServiceRestart, EndCause::kServiceShutDown})
    if (cause == kCauses[static_cast<std::size_t>(c)]) return true;
  return false;
}

std::optional<LastRun> ReadLastRun(std::string_view log) {
  std::vector<Line> lines;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    std::string_view line = log.substr(0, end);
    log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line that is not in the log's form is dropped here, so a half-written one does not end the
    // reading.
    if (auto parsed = Parse(line)) lines.push_back(*parsed);
  }
  const std::string game_start = std::string(kStart) + std::string(kGameMode);
  std::size_t start = lines.size();
  // Searches from the end for the newest start. The index is tested before it is lowered, so the
  // unsigned value stops after 0, and `start` keeps lines.size() when nothing was found.
  for (std::size_t i = lines.size(); i-- > 0;)
    if (StartsWith(lines[i].event, game_start)) {
      start = i;
      break;
    }
  if (start == lines.size()) return std::nullopt;

  LastRun run;
  run.stamp = std::string(lines[start].stamp);
  const std::string_view pid = lines[start].pid;
  // The watcher beside it speaks of it by its process number.
  const std::string watched = std::string(kWatcher) + "qova (process " + std::string(pid) + ")";
  for (std::size_t i = start + 1; i < lines.size(); ++i) {
    const std::string_view e = lines[i].event;
    if (lines[i].pid != pid) {
      // The closing bracket in `watched` keeps process 81 from matching a line about process 812.
      if (StartsWith(e, watched)) run.watcher = std::string(e.substr(kWatcher.size()));
      continue;
    }
    if (StartsWith(e, kEnd)) {
      // A later end line replaces an earlier one, while of the failures below the first is kept.
      run.cause = std::string(e.substr(kEnd.size()));
    } else if (StartsWith(e, kFailure)) {
      if (!run.failure) run.failure = std::string(e.substr(kFailure.size()));
    } else if (StartsWith(e, kExitCode)) {
      // The number, then nothing or its meaning in brackets.
      const std::string digits(e.substr(kExitCode.size()));
      char* rest = nullptr;
      const long code = std::strtol(digits.c_str(), &rest, 10);
      // strtol must have moved past at least one digit and stopped at the end or at a blank: "4
      // (qova.cfg is damaged)" gives 4, "4x" leaves the exit code unset.
      if (!digits.empty() && rest != digits.c_str() && (*rest == '\0' || *rest == ' '))
        run.exit_code = static_cast<ExitCode>(code);
    } else if (StartsWith(e, kSaved)) {
      run.saved = true;
    } else if (StartsWith(e, kRestart) && (e.find(kStartsAgain) != std::string_view::npos ||
                                            e.find(kStartsAgainBefore) != std::string_view::npos)) {
      ++run.restarts;
    }
  }
  // A run that broke off has no end line, and what no line told keeps its initial value.
  return run;
}

}  // namespace qova::runlog
