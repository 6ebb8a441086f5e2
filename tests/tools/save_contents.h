#pragma once
// The two large file contents the crash-safety test saves in turn. Different sizes and
// patterns, so any mix or cut of them is told apart from both.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kol::testing {

inline std::vector<std::uint8_t> save_content(int which) {
  const std::size_t size = which == 0 ? 12u << 20 : 16u << 20;
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = std::uint8_t((i * (which == 0 ? 31u : 57u)) ^ (i >> 12) ^ (which == 0 ? 0x00 : 0xA5));
  return bytes;
}

}  // namespace kol::testing
