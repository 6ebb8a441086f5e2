#pragma once
// A hash-and-displace perfect-hash map fixed at build time, and its one-probe lookup.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kol {

struct DisplacementPair {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// Entries are constant data in slot order; each entry type has a `path` key.
template <class Entry>
struct PerfectHashMap {
  std::span<const DisplacementPair> displacements;
  std::span<const Entry> entries;
  std::uint64_t hash_key = 0;
};

// The slot a key hashes to, or none for a map without displacement pairs (nothing is hashed).
std::optional<std::size_t> perfect_hash_slot(std::span<const DisplacementPair> displacements, std::size_t entry_count,
                                             std::uint64_t hash_key, std::string_view key);

// The entry stored under exactly this key (same length, same bytes), or none.
template <class Entry>
const Entry* find_asset_entry(const PerfectHashMap<Entry>& map, std::string_view key) {
  const auto slot = perfect_hash_slot(map.displacements, map.entries.size(), map.hash_key, key);
  if (!slot) return nullptr;
  const Entry& entry = map.entries[*slot];
  return entry.path == key ? &entry : nullptr;
}

}  // namespace kol
