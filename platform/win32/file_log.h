// qova.log: one line per event, appended, rolled over to qova.log.1 when it
// grows past its bound. A line that cannot be written is lost; nothing else
// is told.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ports/ports.h"

namespace qova::win32 {

class FileLog final : public LogPort {
 public:
  explicit FileLog(std::string path, std::uint64_t roll_over_at = kRollOverAt)
      : path_(std::move(path)), roll_over_at_(roll_over_at) {}

  // "2026-12-16 21:07:52.123 qova[1234] " and the event, ended by CR LF.
  void Write(std::string_view event) override;

  static constexpr std::uint64_t kRollOverAt = 1u << 20;

 private:
  std::string path_;
  std::uint64_t roll_over_at_;
};

}  // namespace qova::win32
