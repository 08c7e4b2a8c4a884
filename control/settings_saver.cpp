/*
 * Saves one settings line by rebuilding the file around it on the file port's writer. Save queues
 * a shared Write and hands over a job that reads the file, merges the line through FileWithLine
 * and writes the result; Finished later collects the outcomes from the queue's front.
 */
#include "control/settings_saver.h"

#include <optional>

namespace qova {

std::optional<std::string> FileWithLine(const std::optional<std::string>& file, const SettingsRecord& record,
                                        SettingsField field, Failure* failure) {
  const std::string text = LineText(record, field);
  if (!LineAccepted(field, text)) {
    if (failure)
      *failure = {"Line " + std::to_string(LineOf(field)) + " (" + std::string(NameOf(field)) + ") would be \"" + text +
                      "\"",
                  "expected " + LineExpected(field)};
    return std::nullopt;
  }
  const SettingsRecord base = file ? CheckSettings(*file, record).record : record;
  std::string bytes;
  // The file is built anew from kSettingsFields, in that order, so text belonging to none of these
  // fields is not carried over.
  for (SettingsField f : kSettingsFields) bytes += TextLine(f == field ? text : LineText(base, f));
  return bytes;
}

void SettingsSaver::Save(const SettingsRecord& record, SettingsField field) {
  auto write = std::make_shared<Write>();
  write->record = record;
  write->field = field;
  writing_.push_back(write);
  // The job shares the Write and copies the path, so neither depends on this object while it runs.
  files_.WriteLater([write, path = path_](FilePort& files) {
    const FileRead read = files.Read(path);
    std::optional<std::string> file;
    if (read.status == ReadStatus::kRead) {
      file = read.bytes;
    } else if (read.status != ReadStatus::kMissing) {
      // A file that cannot be read now is never replaced by a guess at it.
      write->failure = {"Could not read " + path, read.reason};
      write->done.store(true, std::memory_order_release);
      return;
    }
    if (const std::optional<std::string> bytes = FileWithLine(file, write->record, write->field, &write->failure))
      write->saved = files.WriteAtomic(path, *bytes, &write->failure);
    // Must come last: the release store, paired with the acquire in Finished, makes the outcome
    // visible there.
    write->done.store(true, std::memory_order_release);
  });
}

std::vector<SettingsSaver::Outcome> SettingsSaver::Finished() {
  std::vector<Outcome> done;
  // Stops at the first unfinished save, so a later one already done waits its turn.
  while (!writing_.empty() && writing_.front()->done.load(std::memory_order_acquire)) {
    const Write& w = *writing_.front();
    done.push_back({w.field, w.saved, w.failure});
    writing_.erase(writing_.begin());
  }
  return done;
}

}  // namespace qova
