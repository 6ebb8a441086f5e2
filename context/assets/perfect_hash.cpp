/*
 * Finds a key's slot from one 128-bit SipHash of the key keyed with 0 and hash_key: h1's top 32
 * bits choose a displacement pair.
 */
#include "context/assets/perfect_hash.h"

#include "context/assets/siphash.h"

namespace kol {

std::optional<std::size_t> perfect_hash_slot(std::span<const DisplacementPair> displacements, std::size_t entry_count,
                                             std::uint64_t hash_key, std::string_view key) {
  if (displacements.empty() || entry_count == 0) return std::nullopt;
  const SipHash128 hash = siphash13_128(0, hash_key, key);
  const auto g = static_cast<std::uint32_t>(hash.h1 >> 32);
  const auto f1 = static_cast<std::uint32_t>(hash.h1);
  const auto f2 = static_cast<std::uint32_t>(hash.h2);
  const DisplacementPair& pair = displacements[g % displacements.size()];
  // Unsigned 32-bit arithmetic wraps, as the build step assumes.
  const std::uint32_t mixed = pair.d1 * f1 + pair.d2 + f2;
  // With mixed = 10 and 4 entries, the slot is 2; the caller still compares keys.
  return mixed % entry_count;
}

}  // namespace kol
