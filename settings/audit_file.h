// Audits.csv, the operator's record in the game's folder: a header line,
// one row of counts per local date, kept for good, and one row with the
// counts since the operator last cleared them. A spreadsheet opens it as it
// is. The lifetime counts are the sum of the date rows; nothing clears them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ports/ports.h"
#include "settings/audit_counts.h"

namespace qova {

inline constexpr const char* kAuditFile = "\\Audits.csv";
inline constexpr const char* kAuditBackup = "\\Audits.bak";
inline constexpr const char* kAuditSetAside = "\\Audits.bad";
// The editor's request to clear the since block, which the run that owns
// Audits.csv carries out (see ReadClearRequest).
inline constexpr const char* kAuditClearRequest = "\\Audits.clear";

inline constexpr std::string_view kAuditHeader =
    "period,coin1,coin2,credits_used,start1,start2,seconds_on,seconds_active,new_top_scores,game_crashes,"
    "game_restarts";

struct AuditRecord {
  std::map<Date, AuditCounts> days;
  // When the operator last cleared the since block (or the record began).
  LocalTime since_at;
  AuditCounts since;
  bool operator==(const AuditRecord&) const = default;
};

AuditCounts Lifetime(const AuditRecord& record);
// The sum of the `days` dates up to and including `last`.
AuditCounts LastDays(const AuditRecord& record, const Date& last, int days);

// The date `days` before `date` (negative: after).
Date DaysBefore(const Date& date, int days);
// "2027-01-03" and "2027-01-03 00:15:00".
std::string DateText(const Date& date);
std::string StampText(const LocalTime& at);

// The file as qova writes it: the header, the dates in order, the since
// row last; CR LF line ends, no byte-order mark.
std::string AuditFile(const AuditRecord& record);
// The file read back, also as a person's editor or a spreadsheet may leave
// it: the lines of TextFileLines (a UTF-8 mark, LF or CR alone, blanks at
// the end of a line), blanks around a field, empty lines. The header as
// above, eleven fields a row, each date once, exactly one since row, each
// count a whole number from 0 up. Anything else is damaged: nullopt, with
// the reason in `why`.
std::optional<AuditRecord> ReadAuditFile(std::string_view bytes, std::string* why = nullptr);

// The editor's clear request: "since 2027-01-03 00:15:00", the moment of the
// clear. A record whose since row does not carry that moment has not been
// cleared by it yet; once it has, the request changes nothing, so it may
// stay on disk and be read as often as anyone likes.
std::string ClearRequestFile(const LocalTime& at);
std::optional<LocalTime> ReadClearRequest(std::string_view bytes);
// Clears the since block by the request made at `at`; false when the record
// has had it already.
bool ApplyClear(AuditRecord& record, const LocalTime& at);

// Audits.csv in `folder` as a reader finds it, changing nothing on disk.
struct AuditLoad {
  enum class From {
    kFile,        // Audits.csv holds a record
    kNoFile,      // there is no Audits.csv
    kBackup,      // Audits.csv is damaged; Audits.bak holds the record before it
    kNothing,     // Audits.csv is damaged and Audits.bak holds no record either
    kCannotRead,  // Audits.csv is there but cannot be read now (another program holds it, say)
  };
  From from = From::kNoFile;
  AuditRecord record;  // kFile and kBackup
  std::string why;     // what is wrong with Audits.csv, or why it could not be read
  std::string damaged; // the damaged file's bytes, to be set aside
};
AuditLoad ReadAuditRecord(FilePort& files, const std::string& folder);

// The record written over Audits.csv in `folder` (only when it differs),
// atomically; the file it replaces is kept as Audits.bak when it is a record,
// as Audits.bad when it is not. A file that is there but cannot be read is
// never written over: false, with the reason.
bool WriteAuditRecord(FilePort& files, const std::string& folder, const AuditRecord& record, Failure* failure);

}  // namespace qova
