#include "editor/last_run.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace qova::editor {

namespace {

// One line of qova.log: "2026-12-17 12:03:04.123 qova[1234] end: the exit control".
struct LogLine {
  std::string_view stamp;  // "2026-12-17 12:03:04.123"
  std::string pid;
  std::string_view event;
};

std::optional<LogLine> Parse(std::string_view line) {
  constexpr std::string_view kMark = " qova[";
  if (line.size() < 24 || line.substr(23, kMark.size()) != kMark) return std::nullopt;
  const std::string_view stamp = line.substr(0, 23);
  if (stamp[4] != '-' || stamp[7] != '-' || stamp[10] != ' ' || stamp[13] != ':') return std::nullopt;
  const std::size_t close = line.find("] ", 23 + kMark.size());
  if (close == std::string_view::npos) return std::nullopt;
  return LogLine{stamp, std::string(line.substr(23 + kMark.size(), close - 23 - kMark.size())),
                 line.substr(close + 2)};
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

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
  if (!log) return kNone;
  std::vector<LogLine> lines;
  std::string_view rest(*log);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto parsed = Parse(line)) lines.push_back(*parsed);
  }
  // The last run of the game, and its own lines after its start.
  std::size_t start = lines.size();
  for (std::size_t i = lines.size(); i-- > 0;)
    if (StartsWith(lines[i].event, "start: game mode")) {
      start = i;
      break;
    }
  if (start == lines.size()) return kNone;
  const std::string pid = lines[start].pid;
  std::optional<std::string> cause, failure, code, watcher;
  bool saved = false;
  for (std::size_t i = start + 1; i < lines.size(); ++i) {
    const std::string_view e = lines[i].event;
    if (lines[i].pid != pid) {
      // The watcher beside it speaks of it by its process number.
      if (StartsWith(e, "watcher: qova (process " + pid + ")")) watcher = std::string(e.substr(9));
      continue;
    }
    if (StartsWith(e, "end: ")) cause = std::string(e.substr(5));
    else if (StartsWith(e, "failure: ") && !failure) failure = std::string(e.substr(9));
    else if (StartsWith(e, "exit code ")) code = std::string(e.substr(10));
    else if (StartsWith(e, "saved ") && e.find("HIScore.dat") != std::string_view::npos) saved = true;
  }

  std::string text = "Last run: " + When(lines[start].stamp) + ", ";
  if (cause) {
    const bool asked = StartsWith(*cause, "the exit control") || StartsWith(*cause, "the close command") ||
                       StartsWith(*cause, "the end of the session");
    text += (asked ? "ended by " : "ended because ") + *cause;
  } else if (watcher) {
    text += *watcher;
  } else {
    text += "no end recorded (it may still be running, or the computer lost power)";
  }
  if (code == "8") text += ", scores NOT saved";
  else if (saved) text += ", scores saved";
  if (failure) text += ". Failure: " + Short(*failure);
  return text;
}

}  // namespace qova::editor
