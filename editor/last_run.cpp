#include "editor/last_run.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "settings/run_log.h"

namespace qova::editor {

namespace {

// "17 Dec 12:03" from "2026-12-17 12:03:04.123".
std::string When(std::string_view stamp) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int month = std::atoi(std::string(stamp.substr(5, 2)).c_str());
  const int day = std::atoi(std::string(stamp.substr(8, 2)).c_str());
  if (month < 1 || month > 12 || day < 1) return std::string(stamp.substr(0, 16));
  return std::to_string(day) + " " + kMonths[static_cast<std::size_t>(month - 1)] + " " +
         std::string(stamp.substr(11, 5));
}

// A failure's text as a line can hold it.
std::string Short(std::string_view text) {
  constexpr std::size_t kMost = 160;
  if (text.size() <= kMost) return std::string(text);
  return std::string(text.substr(0, kMost)) + "...";
}

}  // namespace

std::string LastRunLine(const std::optional<std::string>& log) {
  constexpr const char* kNone = "Last run: none yet (qova.log holds no run of the game).";
  const std::optional<runlog::LastRun> run = log ? runlog::ReadLastRun(*log) : std::nullopt;
  if (!run) return kNone;
  std::string text = "Last run: " + When(run->stamp) + ", ";
  // A code other than 0 with its meaning, where the cause does not say it.
  std::string code;
  if (run->exit_code && *run->exit_code != ExitCode::kOrderly) {
    code = "exit code " + std::to_string(Code(*run->exit_code));
    const std::string_view meaning = Meaning(*run->exit_code);
    if (!meaning.empty()) code += ": " + std::string(meaning);
  }
  if (run->cause && runlog::StartUpFailed(*run->cause)) {
    text += "did not start (" + (code.empty() ? std::string("start-up could not go on") : code) + ")";
  } else if (run->cause) {
    text += (runlog::AskedFor(*run->cause) ? "ended by " : "ended because ") + *run->cause;
  } else if (run->watcher) {
    text += *run->watcher;
  } else if (!code.empty()) {
    text += "ended with " + code;
  } else {
    text += "no end recorded (it may still be running, or the computer lost power)";
  }
  if (run->restarts == 1) text += ", the game crashed once and was started again";
  else if (run->restarts > 1)
    text += ", the game crashed and was started again " + std::to_string(run->restarts) + " times";
  if (run->exit_code == ExitCode::kScoresNotSaved) text += ", scores NOT saved";
  else if (run->saved) text += ", scores saved";
  if (run->failure) text += ". Failure: " + Short(*run->failure);
  return text;
}

}  // namespace qova::editor
