/*
 * Turns the audit record into a table of text and keeps it current for the editor. Refresh reads
 * the record, applies a waiting clear request to the copy in memory, builds the table with ViewOf
 * and reports whether anything shown changed. Clear writes only a request file and then refreshes,
 * so the counts on the screen drop before the record file itself is rewritten. SaveCopy works from
 * the file and not from the table.
 */
#include "editor/audits_view.h"

#include <cstdio>

namespace qova::editor {

namespace {

// The position here is the table's row, and kTimeOn and kTimeInUse index the same list: a count
// inserted before seconds_on must move both.
constexpr std::array<std::uint64_t AuditCounts::*, kAuditRows> kRowCounts = {
    &AuditCounts::coin1,          &AuditCounts::coin2,        &AuditCounts::credits_used, &AuditCounts::start1,
    &AuditCounts::start2,         &AuditCounts::seconds_on,   &AuditCounts::seconds_active,
    &AuditCounts::new_top_scores, &AuditCounts::game_crashes, &AuditCounts::game_restarts};
constexpr std::size_t kTimeOn = 5, kTimeInUse = 6;

}  // namespace

std::string DurationText(std::uint64_t seconds) {
  char text[40];
  // 3725 seconds gives 1, 62 % 60 = 2 and 5, so "1:02:05". Hours are not wrapped into days: 90000
  // seconds is "25:00:00".
  std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

AuditsView ViewOf(const std::optional<AuditRecord>& record, const Date& today) {
  AuditsView view;
  view.columns = {"Today", "Yesterday", "Last 7 days", "Last 30 days", "Since cleared", "Lifetime"};
  // Without a record the headings stand alone, with no counts filled in.
  if (!record) return view;
  view.columns[4] = "Since\n" + DateText(record->since_at.date);
  // The order must match the column headings. Yesterday is a period of one day that ends a day
  // before today.
  const std::array<AuditCounts, kAuditPeriods> periods = {
      LastDays(*record, today, 1),  LastDays(*record, DaysBefore(today, 1), 1), LastDays(*record, today, 7),
      LastDays(*record, today, 30), record->since,                              Lifetime(*record)};
  for (std::size_t row = 0; row < kAuditRows; ++row)
    for (std::size_t p = 0; p < kAuditPeriods; ++p) {
      const std::uint64_t n = periods[p].*kRowCounts[row];
      view.cells[row][p] = row == kTimeOn || row == kTimeInUse ? DurationText(n) : std::to_string(n);
    }
  view.can_clear = true;
  return view;
}

bool AuditsBook::Refresh() {
  const std::string path = folder_ + kAuditFile;
  AuditLoad load = ReadAuditRecord(files_, folder_);
  std::string status;
  switch (load.from) {
    case AuditLoad::From::kFile:
      record_ = std::move(load.record);
      break;
    case AuditLoad::From::kNoFile:
      record_.reset();
      status = "No audits yet: the cabinet's first run makes " + path + ".";
      break;
    case AuditLoad::From::kBackup:
      record_ = std::move(load.record);
      status = path + " is damaged (" + load.why + "): shown from Audits.bak; the next run goes on from it.";
      break;
    case AuditLoad::From::kNothing:
      record_.reset();
      status = path + " is damaged (" + load.why + ") and Audits.bak holds no record either.";
      break;
    case AuditLoad::From::kCannotRead:
      // The run's writer, or a scanner, holds it for a moment: the table
      // stays as last read.
      if (!record_) status = "Could not read " + path + " (" + load.why + ").";
      else status = view_.status;
      break;
  }
  // A clear asked for and not carried out yet shows at once.
  if (record_ && load.from != AuditLoad::From::kCannotRead) {
    // The request changes only record_, never the file. After a failed read this is skipped,
    // because record_ is then the copy kept from an earlier pass.
    const FileRead request = files_.Read(folder_ + kAuditClearRequest);
    if (request.status == ReadStatus::kRead)
      if (const std::optional<LocalTime> at = ReadClearRequest(request.bytes)) ApplyClear(*record_, *at);
  }
  AuditsView view = ViewOf(record_, clock_.LocalNow().date);
  // A message from the read goes first; the line about the last clear appears only when there is a
  // record and nothing to report.
  view.status = !status.empty() || !record_ ? status : "Counts since the last clear: from " + StampText(record_->since_at) + ".";
  // An equal view is dropped, status text included, so true means that something shown is
  // different.
  if (view == view_) return false;
  view_ = std::move(view);
  return true;
}

std::string AuditsBook::ClearQuestion() const {
  const std::string since = record_ ? " since " + StampText(record_->since_at) : "";
  return "Clear the counts" + since + "?\n\nThe days and the lifetime counts stay as they are.";
}

bool AuditsBook::Clear(Failure* failure) {
  // If the request cannot be written, the view stays as it was and the writer fills in `failure`.
  if (!files_.WriteAtomic(folder_ + kAuditClearRequest, ClearRequestFile(clock_.LocalNow()), failure)) return false;
  Refresh();
  return true;
}

std::optional<std::string> AuditsBook::SaveCopy(const std::string& folder, Failure* failure) {
  const std::string from = folder_ + kAuditFile;
  const FileRead read = files_.Read(from);
  // A file that does not exist gets its own wording, as the cabinet may simply not have run yet;
  // other failures pass on the reason from the read.
  if (read.status != ReadStatus::kRead) {
    if (failure)
      *failure = {"Could not read " + from,
                  read.status == ReadStatus::kMissing ? "there are no audits yet" : read.reason};
    return std::nullopt;
  }
  std::string stamp = StampText(clock_.LocalNow());
  // Windows does not allow a colon in a file name, so those of the time become hyphens.
  for (char& c : stamp)
    if (c == ':') c = '-';
  std::string to = folder;
  if (!to.empty() && to.back() != '\\') to += '\\';
  to += "Audits " + stamp + ".csv";
  if (!files_.WriteAtomic(to, read.bytes, failure)) return std::nullopt;
  return to;
}

}  // namespace qova::editor
