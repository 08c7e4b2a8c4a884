// For the poll benchmark only: the real file port with every whole-file
// write made `delay_ms` slower (0: as fast as it is), as a flush to a
// cabinet's slow flash card is, and each of the writer's saves stamped in
// the tick log. Built into the benchmark's qova programs, never into the
// shipped qova.exe.
#pragma once

#include <windows.h>

#include "bench/tick_log.h"
#include "platform/win32/win32_system.h"

namespace qova::bench {

class SlowFiles final : public FilePort {
 public:
  SlowFiles(int delay_ms, TickLog& log) : delay_ms_(delay_ms), log_(log) {}
  bool IsNormalFile(const std::string& path) override { return files_.IsNormalFile(path); }
  bool IsFolder(const std::string& path) override { return files_.IsFolder(path); }
  std::optional<std::string> ReadAll(const std::string& path) override { return files_.ReadAll(path); }
  FileRead Read(const std::string& path) override { return files_.Read(path); }
  bool WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) override {
    if (delay_ms_ > 0) ::Sleep(static_cast<DWORD>(delay_ms_));
    return files_.WriteAtomic(path, bytes, failure);
  }
  WriteCheck WhyCannotWrite(const std::string& path) override { return files_.WhyCannotWrite(path); }
  // The writer's work goes through this port, so that it is as slow. A save
  // counts from the tick that hands it over to the end of its last write.
  void WriteLater(std::function<void(FilePort&)> work) override {
    log_.SaveHanded();
    files_.WriteLater([this, work = std::move(work)](FilePort&) {
      work(*this);
      log_.SaveEnded();
    });
  }
  void StartWriter() { files_.StartWriter(); }

 private:
  win32::Win32Files files_;
  int delay_ms_;
  TickLog& log_;
};

}  // namespace qova::bench
