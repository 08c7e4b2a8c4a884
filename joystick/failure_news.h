// Which failures of one system call are news for the log: a call made a
// thousand times a second that keeps failing the same way is told once,
// again when it fails another way, and again after it has worked. Pure.
#pragma once

#include <cstdint>
#include <optional>

namespace qova {

class FailureNews {
 public:
  // The call failed with `code`: true when the log should say so.
  bool Failed(std::uint32_t code) {
    if (failing_ == code) return false;
    failing_ = code;
    return true;
  }
  // The call worked: its next failure is news again.
  void Succeeded() { failing_.reset(); }

 private:
  std::optional<std::uint32_t> failing_;
};

}  // namespace qova
