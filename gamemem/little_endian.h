// Values as the game holds them: little-endian, whatever the host's order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qova {

template <std::size_t N>
constexpr std::array<unsigned char, N> ToLittleEndian(std::uint32_t value) {
  static_assert(N <= 4);
  std::array<unsigned char, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return bytes;
}

// The first `n` (at most 4) bytes at `p`.
constexpr std::uint32_t FromLittleEndian(const unsigned char* p, std::size_t n) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n && i < 4; ++i) value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return value;
}

}  // namespace qova
