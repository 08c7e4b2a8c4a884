// Typed reads and writes in the game's process memory. The only way the core
// touches the running game; the addresses live in game_map.h.
//
// Failures are silent by design: a read that fails yields zero or the empty
// text, a write that fails changes nothing. Only copyToType/readBlock report
// success. Values are little-endian in the game's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ports/ports.h"

namespace qova {

class MemoryManager {
 public:
  explicit MemoryManager(ProcessPort& processes);

  // Binds to a process: stores the id and opens its memory once, keeping the
  // handle for every later access. An id that cannot be opened leaves no
  // handle, and every access then fails silently.
  void PID(std::int32_t dwPid);
  // The id last set, even when opening it failed; 0 before binding.
  std::int32_t PID() const;
  // True once bound with an open handle.
  bool HasProcess() const { return memory_ != nullptr; }
  // The system's reason when the last binding could not open the process.
  const std::string& open_failure() const { return open_failure_; }

  void writeByte(std::uint32_t lngAddress, std::uint8_t bVal);
  // Negative values are stored as 0x8001 - intVal (16 bits), not as two's
  // complement: -1 becomes 0x8002.
  void write2Byte(std::uint32_t lngAddress, std::int16_t intVal);
  void writeInteger(std::uint32_t lngAddress, std::int16_t intValue);
  void writeSingle(std::uint32_t lngAddress, float sngValue);
  void writeLong(std::uint32_t lngAddress, std::int32_t lngValue);
  // The text's bytes with no terminator, so a longer old text keeps its
  // tail; the empty text writes nothing.
  void WriteString(std::uint32_t lngAddress, std::string_view strValue);
  // Copies `length` bytes from our memory into the game's; always returns 0.
  std::int32_t WritePtr(std::uint32_t lngAddress, const void* destPtr, std::int32_t length);

  // Copies `length` bytes from the game into `destPtr`; true if the read
  // succeeded. On failure `destPtr` may hold a partial copy.
  bool copyToType(void* destPtr, std::int32_t length, std::uint32_t lngAddr);
  // The same copy with a size_t length, for bulk reads.
  bool readBlock(std::uint32_t addr, void* dest, std::size_t n);

  // Zero (0.0) when the read fails.
  std::int32_t readLong(std::uint32_t lngAddr);
  std::int16_t readInteger(std::uint32_t lngAddr);
  float readSingle(std::uint32_t lngAddr);
  std::uint8_t readByte(std::uint32_t lngAddr);

  // `length` bytes cut at the first NUL; empty when the read fails.
  std::string readString(std::int32_t length, std::uint32_t lngAddr);
  // `length` bytes with NULs kept; empty when the read fails.
  std::string readStringN(std::int32_t length, std::uint32_t lngAddr);

 private:
  // One system call each; false without a handle.
  bool Read(std::uint32_t address, void* into, std::size_t length);
  bool Write(std::uint32_t address, const void* from, std::size_t length);

  ProcessPort& processes_;
  std::int32_t lngPid_ = 0;
  std::unique_ptr<ProcessMemory> memory_;
  std::string open_failure_;
};

}  // namespace qova
