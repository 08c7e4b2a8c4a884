// The editor's "Audits..." window, its model: Audits.csv read as the run
// writes it, as a table for the operator (today, yesterday, the last 7 and
// 30 days, since the last clear and lifetime, each count named as an
// operator says it), the clear of the since block, and a copy of the file
// for a USB stick. It never writes Audits.csv, which is the run's: a clear
// is asked for in Audits.clear, which the next write of a run carries out
// (see control/audits.h); the table shows it at once.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "ports/ports.h"
#include "settings/audit_file.h"

namespace qova::editor {

inline constexpr std::size_t kAuditRows = 10;
inline constexpr std::size_t kAuditPeriods = 6;
// The rows, in the file's column order.
inline constexpr std::array<const char*, kAuditRows> kAuditRowNames = {
    "Coins (chute 1)",   "Coins (chute 2)", "Credits played", "Starts (player 1)", "Starts (player 2)",
    "Time on",           "Time in use",     "New top scores", "Game crashes",      "Game restarts"};

// "0:00:00", "1:02:03", "250:00:00": hours, minutes and seconds.
std::string DurationText(std::uint64_t seconds);

struct AuditsView {
  // Where the counts come from, or why there are none.
  std::string status;
  // "Today", "Yesterday", "Last 7 days", "Last 30 days", "Since\n2026-12-01"
  // (on two lines), "Lifetime".
  std::array<std::string, kAuditPeriods> columns;
  std::array<std::array<std::string, kAuditPeriods>, kAuditRows> cells;
  // There is a since block to clear.
  bool can_clear = false;
  bool operator==(const AuditsView&) const = default;
};

// The table of `record` on `today` (with none, every count is empty).
AuditsView ViewOf(const std::optional<AuditRecord>& record, const Date& today);

class AuditsBook {
 public:
  AuditsBook(FilePort& files, ClockPort& clock, std::string program_folder)
      : files_(files), clock_(clock), folder_(std::move(program_folder)) {}

  // Reads Audits.csv (and a clear asked for) again; true when the table
  // changed. A file another program (the run's writer) holds for a moment
  // keeps the table as last read.
  bool Refresh();
  const AuditsView& view() const { return view_; }

  // The question Clear asks before it clears.
  std::string ClearQuestion() const;
  // Asks for the clear of the since block, now; false, with the reason,
  // when the request cannot be written.
  bool Clear(Failure* failure);
  // Copies Audits.csv as it is into `folder` as "Audits YYYY-MM-DD
  // HH-MM-SS.csv"; the copy's path, or nullopt with the reason.
  std::optional<std::string> SaveCopy(const std::string& folder, Failure* failure);

 private:
  FilePort& files_;
  ClockPort& clock_;
  std::string folder_;
  std::optional<AuditRecord> record_;
  AuditsView view_ = ViewOf(std::nullopt, {});
};

}  // namespace qova::editor
