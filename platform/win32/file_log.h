// qova.log: one line per event, appended, rolled over to qova.log.1 when it
// grows past its bound. A line that cannot be written is lost; nothing else
// is told. The lines go through a queue to a thread of their own, which
// opens, appends and closes the file: the caller never waits for the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ports/ports.h"

namespace qova::win32 {

class FileLog final : public LogPort {
 public:
  explicit FileLog(std::string path, std::uint64_t roll_over_at = kRollOverAt);
  // Waits up to kLastLinesMs for the lines still on their way, then leaves
  // the writer to the process's end.
  ~FileLog() override;
  FileLog(const FileLog&) = delete;
  FileLog& operator=(const FileLog&) = delete;

  // "2026-12-16 21:07:52.123 qova[1234] " and the event, ended by CR LF,
  // stamped now and handed to the writer.
  void Write(std::string_view event) override;
  bool Written() override;
  // Waits up to `ms` for every line written so far to reach the file; true
  // when they have. For the ends that cannot take a look a pass: the crash
  // path, the program's own end.
  bool WaitWritten(int ms);

  static constexpr std::uint64_t kRollOverAt = 1u << 20;
  // How long the program's end and its crash path wait for the last lines.
  static constexpr int kLastLinesMs = 1000;
  // How soon the writer takes lines nobody waits for: the caller hands a
  // line without waking it, which would cost a system call on every line.
  static constexpr int kTakeEveryMs = 20;

 private:
  struct Writer;
  std::shared_ptr<Writer> writer_;
};

}  // namespace qova::win32
