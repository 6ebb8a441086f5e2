#include "context/assets/siphash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kol {
namespace {

// The little-endian bytes of the 128-bit result: h1 first, then h2.
std::array<std::uint8_t, 16> result_bytes(const SipHash128& hash) {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(hash.h1 >> (8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(hash.h2 >> (8 * i));
  }
  return bytes;
}

// The reference implementation's SipHash-2-4 128-bit vectors: key 00..0f, message 00..(n-1).
// They cover the empty input, a partial block, a block plus tail and many whole blocks.
TEST(SipHash, ReferenceVectorsOf128BitOutput) {
  struct Vector {
    std::size_t length;
    std::array<std::uint8_t, 16> expected;
  };
  const Vector vectors[] = {
      {0, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
      {1, {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45}},
      {2, {0x81, 0x77, 0x22, 0x8d, 0xa4, 0xa4, 0x5d, 0xc7, 0xfc, 0xa3, 0x8b, 0xde, 0xf6, 0x0a, 0xff, 0xe4}},
      {15, {0x54, 0x93, 0xe9, 0x99, 0x33, 0xb0, 0xa8, 0x11, 0x7e, 0x08, 0xec, 0x0f, 0x97, 0xcf, 0xc3, 0xd9}},
      {63, {0x51, 0x50, 0xd1, 0x77, 0x2f, 0x50, 0x83, 0x4a, 0x50, 0x3e, 0x06, 0x9a, 0x97, 0x3f, 0xbd, 0x7c}},
  };
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  for (const Vector& vector : vectors) {
    std::vector<std::uint8_t> message(vector.length);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(result_bytes(siphash_128(2, 4, k0, k1, message)), vector.expected) << "message length " << vector.length;
  }
}

TEST(SipHash, OneThreeVariantHashesTheTextBytesOnly) {
  const std::string_view text = "/index.html";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const SipHash128 hash = siphash13_128(0, 0xDDF9D5F325BE6450ULL, text);
  EXPECT_EQ(hash, siphash_128(1, 3, 0, 0xDDF9D5F325BE6450ULL, bytes));
  // A terminator or a different round count changes the result.
  std::vector<std::uint8_t> terminated = bytes;
  terminated.push_back(0);
  EXPECT_NE(hash, siphash_128(1, 3, 0, 0xDDF9D5F325BE6450ULL, terminated));
  EXPECT_NE(hash, siphash_128(2, 4, 0, 0xDDF9D5F325BE6450ULL, bytes));
}

}  // namespace
}  // namespace kol
