#pragma once
// SipHash with a 128-bit result (Aumasson and Bernstein), the hash of the embedded-file table.
#include <cstdint>
#include <span>
#include <string_view>

namespace kol {

struct SipHash128 {
  std::uint64_t h1 = 0;  // the first 64-bit half of the result (its bytes 0 to 7, little-endian)
  std::uint64_t h2 = 0;  // the second half

  bool operator==(const SipHash128&) const = default;
};

// SipHash-c-d with a 128-bit result over exactly the given bytes, keyed by (k0, k1).
SipHash128 siphash_128(int compression_rounds, int finalization_rounds, std::uint64_t k0, std::uint64_t k1,
                       std::span<const std::uint8_t> bytes);

// SipHash-1-3-128: the variant the table's lookup uses.
inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return siphash_128(1, 3, k0, k1, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace kol
