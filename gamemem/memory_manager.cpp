#include "gamemem/memory_manager.h"

#include <array>
#include <bit>

#include "gamemem/little_endian.h"

namespace qova {

MemoryManager::MemoryManager(ProcessPort& processes) : processes_(processes) {}

void MemoryManager::PID(std::int32_t dwPid) {
  lngPid_ = dwPid;
  open_failure_.clear();
  memory_ = processes_.OpenMemory(static_cast<ProcessId>(dwPid), &open_failure_);
}

std::int32_t MemoryManager::PID() const { return lngPid_; }

bool MemoryManager::Read(std::uint32_t address, void* into, std::size_t length) {
  return memory_ && memory_->Read(address, into, length);
}

bool MemoryManager::Write(std::uint32_t address, const void* from, std::size_t length) {
  return memory_ && memory_->Write(address, from, length);
}

void MemoryManager::writeByte(std::uint32_t lngAddress, std::uint8_t bVal) {
  Write(lngAddress, &bVal, 1);
}

void MemoryManager::write2Byte(std::uint32_t lngAddress, std::int16_t intVal) {
  std::uint32_t work = static_cast<std::uint16_t>(intVal);
  if (intVal < 0) work = (0x8001u - static_cast<std::uint32_t>(intVal)) & 0xFFFFu;
  auto bytes = ToLittleEndian<2>(work);
  Write(lngAddress, bytes.data(), bytes.size());
}

void MemoryManager::writeInteger(std::uint32_t lngAddress, std::int16_t intValue) {
  auto bytes = ToLittleEndian<2>(static_cast<std::uint16_t>(intValue));
  Write(lngAddress, bytes.data(), bytes.size());
}

void MemoryManager::writeSingle(std::uint32_t lngAddress, float sngValue) {
  auto bytes = ToLittleEndian<4>(std::bit_cast<std::uint32_t>(sngValue));
  Write(lngAddress, bytes.data(), bytes.size());
}

void MemoryManager::writeLong(std::uint32_t lngAddress, std::int32_t lngValue) {
  auto bytes = ToLittleEndian<4>(static_cast<std::uint32_t>(lngValue));
  Write(lngAddress, bytes.data(), bytes.size());
}

void MemoryManager::WriteString(std::uint32_t lngAddress, std::string_view strValue) {
  if (strValue.empty()) return;
  Write(lngAddress, strValue.data(), strValue.size());
}

std::int32_t MemoryManager::WritePtr(std::uint32_t lngAddress, const void* destPtr, std::int32_t length) {
  if (length > 0) Write(lngAddress, destPtr, static_cast<std::size_t>(length));
  return 0;
}

bool MemoryManager::copyToType(void* destPtr, std::int32_t length, std::uint32_t lngAddr) {
  if (length < 0) return false;
  return Read(lngAddr, destPtr, static_cast<std::size_t>(length));
}

bool MemoryManager::readBlock(std::uint32_t addr, void* dest, std::size_t n) { return Read(addr, dest, n); }

// A failed read may have filled part of the buffer; the result is zero then.
std::int32_t MemoryManager::readLong(std::uint32_t lngAddr) {
  std::array<unsigned char, 4> bytes{};
  if (!Read(lngAddr, bytes.data(), bytes.size())) return 0;
  return static_cast<std::int32_t>(FromLittleEndian(bytes.data(), bytes.size()));
}

std::int16_t MemoryManager::readInteger(std::uint32_t lngAddr) {
  std::array<unsigned char, 2> bytes{};
  if (!Read(lngAddr, bytes.data(), bytes.size())) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(FromLittleEndian(bytes.data(), bytes.size())));
}

float MemoryManager::readSingle(std::uint32_t lngAddr) {
  std::array<unsigned char, 4> bytes{};
  if (!Read(lngAddr, bytes.data(), bytes.size())) return 0.0f;
  return std::bit_cast<float>(FromLittleEndian(bytes.data(), bytes.size()));
}

std::uint8_t MemoryManager::readByte(std::uint32_t lngAddr) {
  std::uint8_t value = 0;
  if (!Read(lngAddr, &value, 1)) return 0;
  return value;
}

std::string MemoryManager::readString(std::int32_t length, std::uint32_t lngAddr) {
  std::string text = readStringN(length, lngAddr);
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

std::string MemoryManager::readStringN(std::int32_t length, std::uint32_t lngAddr) {
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  if (!Read(lngAddr, text.data(), text.size())) return {};
  return text;
}

}  // namespace qova
