// For the poll benchmark only: the real file port with every whole-file
// write made `delay_ms` slower, as a flush to a cabinet's slow flash card
// is. Built into qova_slow_save.exe, never into the shipped qova.exe.
#pragma once

#include <windows.h>

#include "platform/win32/win32_system.h"

namespace qova::bench {

class SlowFiles final : public FilePort {
 public:
  explicit SlowFiles(int delay_ms) : delay_ms_(delay_ms) {}
  bool IsNormalFile(const std::string& path) override { return files_.IsNormalFile(path); }
  bool IsFolder(const std::string& path) override { return files_.IsFolder(path); }
  std::optional<std::string> ReadAll(const std::string& path) override { return files_.ReadAll(path); }
  FileRead Read(const std::string& path) override { return files_.Read(path); }
  bool WriteAtomic(const std::string& path, std::string_view bytes, Failure* failure) override {
    ::Sleep(static_cast<DWORD>(delay_ms_));
    return files_.WriteAtomic(path, bytes, failure);
  }
  WriteCheck WhyCannotWrite(const std::string& path) override { return files_.WhyCannotWrite(path); }
  // The writer's work goes through this port, so that it is as slow.
  void WriteLater(std::function<void(FilePort&)> work) override {
    files_.WriteLater([this, work = std::move(work)](FilePort&) { work(*this); });
  }

 private:
  win32::Win32Files files_;
  int delay_ms_;
};

}  // namespace qova::bench
