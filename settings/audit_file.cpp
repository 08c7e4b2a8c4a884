/*
 * Turns the operator's counts into CSV text and back, and loads, clears and replaces that record
 * on disk through a FilePort. Writing joins header and rows into one string; reading splits the
 * text into lines and fields and gives up at the first thing that does not fit, so a caller gets a
 * whole record or none. Loading falls back to the backup when the main file does not parse, and
 * saving uses the same parser to choose where the replaced file is kept. Both directions take the
 * column order from kColumns, which must match the names in kAuditHeader one for one.
 */
#include "settings/audit_file.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "settings/settings.h"  // the lines of a text file

namespace qova {

namespace {

// The counts in the order of the file's columns.
constexpr std::array<std::uint64_t AuditCounts::*, 10> kColumns = {
    &AuditCounts::coin1,          &AuditCounts::coin2,          &AuditCounts::credits_used, &AuditCounts::start1,
    &AuditCounts::start2,         &AuditCounts::seconds_on,     &AuditCounts::seconds_active,
    &AuditCounts::new_top_scores, &AuditCounts::game_crashes,   &AuditCounts::game_restarts};
// The blank at the end is part of the prefix: "since2027-01-03" is not taken for a since row and
// then fails as a date.
constexpr std::string_view kSince = "since ";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The fields are views into `line` and live no longer than its text. There is at least one: an
// empty line gives one empty field, and "a,,b," gives four. Quotes have no special meaning, a
// comma splits inside them too.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    // Without a further comma `comma` is npos, and substr then takes the rest of the line as the
    // last field.
    fields.push_back(Trimmed(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

// Exactly `digits` decimal digits.
std::optional<int> Digits(std::string_view text, std::size_t digits) {
  // The fixed length also keeps `value` small: with the two or four digits asked for here it
  // cannot overflow an int.
  if (text.size() != digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int DaysIn(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// "YYYY-MM-DD", a date that exists.
std::optional<Date> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = Digits(text.substr(0, 4), 4), m = Digits(text.substr(5, 2), 2), d = Digits(text.substr(8, 2), 2);
  // The order of the tests matters: each optional is checked before it is read, and the month is
  // known to be 1 to 12 before DaysIn uses it as an index. 2027-02-29 fails at the last test, as
  // DaysIn gives 28.
  if (!y || !m || !d || *y < 1601 || *m < 1 || *m > 12 || *d < 1 || *d > DaysIn(*y, *m)) return std::nullopt;
  return Date{*y, *m, *d};
}

// "YYYY-MM-DD HH:MM:SS".
std::optional<LocalTime> ParseStamp(std::string_view text) {
  // The size is tested first, so the fixed positions below it exist.
  if (text.size() != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
  const auto date = ParseDate(text.substr(0, 10));
  const auto h = Digits(text.substr(11, 2), 2), m = Digits(text.substr(14, 2), 2), s = Digits(text.substr(17, 2), 2);
  if (!date || !h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return LocalTime{*date, *h, *m, *s};
}

std::optional<std::uint64_t> Count(std::string_view text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // For an unsigned value from_chars takes no sign and no leading blank, and reports a number too
  // large for 64 bits as an error. It stops at the first character that is no digit, so comparing
  // `stop` with `end` refuses "12x".
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

std::string Row(std::string_view period, const AuditCounts& counts) {
  std::string row(period);
  for (auto column : kColumns) row += "," + std::to_string(counts.*column);
  return row + "\r\n";
}

// Days since 1970-01-01 of a date, and back (the proleptic Gregorian calendar).
std::int64_t DayNumber(const Date& date) {
  // Years are counted from 1 March, so January and February belong to the year before and a leap
  // day falls at the very end.
  const int y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  // The day within that year, 0 for 1 March. 1970-01-01 has month index 10, so (153 * 10 + 2) / 5
  // + 1 - 1 = 306.
  const int doy = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For that
  // date era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}
Date FromDayNumber(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = static_cast<int>(z - era * 146097);
  // Takes the leap days off before dividing by 365. The last term matters on the final day of an
  // era: for doe 146096 it leaves 145999, which gives year 399 and not 400.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  // mp is 0 for March, so 10 and 11 are January and February, and the year below gets back the one
  // DayNumber took off.
  const int m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(yoe + era * 400) + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace

AuditCounts Lifetime(const AuditRecord& record) {
  AuditCounts sum;
  for (const auto& [date, counts] : record.days) sum += counts;
  return sum;
}

AuditCounts LastDays(const AuditRecord& record, const Date& last, int days) {
  AuditCounts sum;
  // `last` itself counts as one day: 7 days up to 2027-01-03 begin at 2026-12-28. With 0 days
  // `first` lies after `last` and the sum stays zero.
  const Date first = DaysBefore(last, days - 1);
  for (auto it = record.days.lower_bound(first); it != record.days.end() && it->first <= last; ++it) sum += it->second;
  return sum;
}

Date DaysBefore(const Date& date, int days) { return FromDayNumber(DayNumber(date) - days); }

std::string DateText(const Date& date) {
  char text[16];
  // The remainders bound the width of each number, so the text fits the buffer whatever the fields
  // hold.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100, date.day % 100);
  return text;
}

std::string StampText(const LocalTime& at) {
  char text[16];
  std::snprintf(text, sizeof text, " %02d:%02d:%02d", at.hour % 100, at.minute % 100, at.second % 100);
  return DateText(at.date) + text;
}

std::string AuditFile(const AuditRecord& record) {
  std::string file = std::string(kAuditHeader) + "\r\n";
  for (const auto& [date, counts] : record.days) file += Row(DateText(date), counts);
  return file + Row(std::string(kSince) + StampText(record.since_at), record.since);
}

std::optional<AuditRecord> ReadAuditFile(std::string_view bytes, std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<AuditRecord> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  std::vector<std::string_view> lines;
  for (std::string_view line : TextFileLines(bytes))
    if (!Trimmed(line).empty()) lines.push_back(line);
  if (lines.empty()) return fail("it is empty");
  // Compared field by field, so blanks around a name do no harm, but each name must be there in
  // its place.
  const std::vector<std::string_view> header = Fields(lines[0]), expected = Fields(kAuditHeader);
  if (header != expected) return fail("its first line is not the header " + std::string(kAuditHeader));
  AuditRecord record;
  bool since_seen = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string line_no = "line " + std::to_string(i + 1);
    const std::vector<std::string_view> fields = Fields(lines[i]);
    // Must come before the loop below, which reads fields[c + 1] for each column unchecked.
    if (fields.size() != kColumns.size() + 1)
      return fail(line_no + " has " + std::to_string(fields.size()) + " fields, not " +
                  std::to_string(kColumns.size() + 1));
    AuditCounts counts;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
      const std::optional<std::uint64_t> n = Count(fields[c + 1]);
      if (!n) return fail(line_no + ": " + std::string(expected[c + 1]) + " is not a whole number from 0 up");
      counts.*kColumns[c] = *n;
    }
    const std::string_view period = fields[0];
    if (period.substr(0, kSince.size()) == kSince) {
      const std::optional<LocalTime> at = ParseStamp(Trimmed(period.substr(kSince.size())));
      if (!at) return fail(line_no + ": the since row's time is not YYYY-MM-DD HH:MM:SS");
      if (since_seen) return fail(line_no + " is a second since row");
      since_seen = true;
      record.since_at = *at;
      record.since = counts;
      continue;
    }
    const std::optional<Date> date = ParseDate(period);
    if (!date) return fail(line_no + ": the period is neither a date YYYY-MM-DD nor a since row");
    // emplace leaves an existing row as it is and returns false, so a repeated date is refused and
    // not added up.
    if (!record.days.emplace(*date, counts).second) return fail(line_no + ": " + DateText(*date) + " comes twice");
  }
  // The since row is written last, so a file cut off after one of its date rows is caught here.
  if (!since_seen) return fail("it has no since row");
  return record;
}

std::string ClearRequestFile(const LocalTime& at) { return std::string(kSince) + StampText(at) + "\r\n"; }

std::optional<LocalTime> ReadClearRequest(std::string_view bytes) {
  const std::vector<std::string_view> lines = TextFileLines(bytes);
  if (lines.empty()) return std::nullopt;
  const std::string_view line = Trimmed(lines[0]);
  if (line.substr(0, kSince.size()) != kSince) return std::nullopt;
  return ParseStamp(Trimmed(line.substr(kSince.size())));
}

bool ApplyClear(AuditRecord& record, const LocalTime& at) {
  // Tests for the same moment, not for a later one: a request dated before since_at, say after the
  // clock was set back, still clears. The date rows are not touched, so Lifetime stays the same.
  if (record.since_at == at) return false;
  record.since = {};
  record.since_at = at;
  return true;
}

AuditLoad ReadAuditRecord(FilePort& files, const std::string& folder) {
  AuditLoad load;
  FileRead read = files.Read(folder + kAuditFile);
  if (read.status == ReadStatus::kMissing) return load;
  // The backup is not tried here: Audits.csv may be whole and newer, and only cannot be read now.
  if (read.status != ReadStatus::kRead) {
    load.from = AuditLoad::From::kCannotRead;
    load.why = read.reason;
    return load;
  }
  if (std::optional<AuditRecord> record = ReadAuditFile(read.bytes, &load.why)) {
    load.from = AuditLoad::From::kFile;
    load.record = std::move(*record);
    return load;
  }
  // `why` keeps the reason from the failed parse, even when the backup then supplies the record.
  load.damaged = std::move(read.bytes);
  const FileRead backup = files.Read(folder + kAuditBackup);
  std::optional<AuditRecord> older = backup.status == ReadStatus::kRead ? ReadAuditFile(backup.bytes) : std::nullopt;
  load.from = older ? AuditLoad::From::kBackup : AuditLoad::From::kNothing;
  if (older) load.record = std::move(*older);
  return load;
}

bool WriteAuditRecord(FilePort& files, const std::string& folder, const AuditRecord& record, Failure* failure) {
  const std::string path = folder + kAuditFile;
  const std::string content = AuditFile(record);
  const FileRead previous = files.Read(path);
  // Only a missing file or one that was read goes on to the write below.
  if (previous.status == ReadStatus::kInUse || previous.status == ReadStatus::kUnreadable) {
    if (failure) *failure = {"Could not read " + path + " before replacing it", previous.reason};
    return false;
  }
  if (previous.status == ReadStatus::kRead) {
    // Returning here also saves the backup: otherwise a second save of the same record would
    // replace the older one in it with a copy of the current one.
    if (previous.bytes == content) return true;
    // The record it replaces stays at hand; a file that is no record is
    // kept aside instead, so that nothing readable is lost to it.
    if (ReadAuditFile(previous.bytes))
      files.WriteAtomic(folder + kAuditBackup, previous.bytes, nullptr);
    else if (files.ReadAll(folder + kAuditSetAside) != previous.bytes)
      files.WriteAtomic(folder + kAuditSetAside, previous.bytes, nullptr);
  }
  return files.WriteAtomic(path, content, failure);
}

}  // namespace qova
