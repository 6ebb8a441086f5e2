#pragma once
// The build-time half of the perfect-hash map: finds a hash key and displacement pairs under
// which every key gets a slot of its own in the lookup of perfect_hash.h.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "context/assets/perfect_hash.h"

namespace kol {

struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<DisplacementPair> displacements;
  std::vector<std::size_t> slot_order;  // slot_order[slot]: index of the key stored in that slot
};

// Deterministic: the same keys always give the same layout. No keys give no pairs.
// Throws std::invalid_argument for duplicate keys, std::runtime_error if no layout is found.
PerfectHashLayout build_perfect_hash(std::span<const std::string> keys);

}  // namespace kol
