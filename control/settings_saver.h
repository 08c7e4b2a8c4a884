// qova.cfg saved from a run: one line at a time (the service menu's dip
// switches), through the settings' one table and its checks, written
// atomically by the file port's writer, never from the tick. The lines
// another program changed since the run read the file (the editor, a
// person) stay as that program left them.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/ports.h"
#include "settings/settings.h"

namespace qova {

class SettingsSaver {
 public:
  explicit SettingsSaver(FilePort& files) : files_(files) {}
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;

  void Configure(std::string path) { path_ = std::move(path); }
  // Hands the write of `field`'s line, as `record` holds it, to the writer;
  // the file's other lines are read again there (a line that cannot be
  // used, or a file that is missing, takes `record`'s).
  void Save(const SettingsRecord& record, SettingsField field);

  // A save handed over that has finished.
  struct Outcome {
    SettingsField field;
    bool saved = false;
    Failure failure;
  };
  // The saves finished since the last look, in the order handed over. Never waits.
  std::vector<Outcome> Finished();
  // Whether any save handed over has not finished.
  bool Saving() const { return !writing_.empty(); }

 private:
  struct Write {
    SettingsRecord record;
    SettingsField field;
    bool saved = false;
    Failure failure;
    std::atomic<bool> done{false};
  };
  FilePort& files_;
  std::string path_;
  std::vector<std::shared_ptr<Write>> writing_;
};

// qova.cfg's bytes with `field`'s line as `record` holds it and every other
// line as `file` (nullopt: none) holds it, each checked by its line's rule
// (a line that cannot be used takes `record`'s); nullopt, with the reason,
// when the line itself is one its rule refuses.
std::optional<std::string> FileWithLine(const std::optional<std::string>& file, const SettingsRecord& record,
                                        SettingsField field, Failure* failure);

}  // namespace qova
