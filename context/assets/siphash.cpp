/*
 * Computes a 128-bit SipHash over a byte span with caller-chosen compression and finalization
 * round counts: the two key halves seed four state words, each whole 8-byte little-endian word is
 * compressed in, then a last word of the leftover bytes and length, and two finalization passes
 * each fold the state into one 64-bit half.
 */
#include "context/assets/siphash.h"

#include <bit>

namespace kol {

namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void rounds(int count) {
    for (int i = 0; i < count; ++i) round();
  }

  void compress(std::uint64_t word, int count) {
    v3 ^= word;
    rounds(count);
    v0 ^= word;
  }

  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t word = 0;
  // Builds from the highest byte down, so byte 0 lands in the low bits; bytes 01 02 followed by
  // six zeros give 0x0201.
  for (int i = 7; i >= 0; --i) word = (word << 8) | p[i];
  return word;
}

}  // namespace

SipHash128 siphash_128(int compression_rounds, int finalization_rounds, std::uint64_t k0, std::uint64_t k1,
                       std::span<const std::uint8_t> bytes) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // marks the 128-bit output variant

  // For 13 bytes, whole is 8: one full word, then five bytes go into the last block.
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le64(bytes.data() + i), compression_rounds);

  // Last block: the remaining bytes, with the input length (mod 256) in the top byte.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i) last |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - whole));
  s.compress(last, compression_rounds);

  s.v2 ^= 0xee;
  s.rounds(finalization_rounds);
  const std::uint64_t h1 = s.fold();
  s.v1 ^= 0xdd;
  s.rounds(finalization_rounds);
  return SipHash128{h1, s.fold()};
}

}  // namespace kol
