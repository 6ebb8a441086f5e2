/*
 * Builds a minimal perfect hash for distinct keys. build_perfect_hash tries hash keys from a fixed
 * splitmix64 sequence. For each one, try_hash_key hashes every key with siphash13_128 into a
 * bucket value g and two mixing values f1 and f2. It then searches each bucket for a displacement
 * pair (d1, d2) that sends all of the bucket's keys to distinct free slots among n. The layout
 * records, for each slot, the index of the key it holds.
 */
#include "context/tools/asset_tool/perfect_hash_builder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "context/assets/siphash.h"

namespace kol {

namespace {

// Sets the average bucket size, so 12 keys give (12 + 4) / 5 = 3 buckets.
constexpr std::size_t keys_per_bucket = 5;
// Bounds the search so that an unplaceable key set ends with an error instead of looping.
constexpr int hash_key_attempts = 100000;

struct KeyHash {
  std::uint32_t g, f1, f2;
};

// splitmix64: a fixed sequence of candidate hash keys, so builds are reproducible.
std::uint64_t next_candidate(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::optional<PerfectHashLayout> try_hash_key(std::span<const std::string> keys, std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  // Zero keys give zero buckets and an empty layout, so nothing is ever reduced modulo zero.
  const std::size_t bucket_count = (n + keys_per_bucket - 1) / keys_per_bucket;

  std::vector<KeyHash> hashes;
  hashes.reserve(n);
  for (const std::string& key : keys) {
    // g is the high half of h1, f1 is the low half of h1, and f2 is the low half of h2.
    const SipHash128 h = siphash13_128(0, hash_key, key);
    hashes.push_back(
        {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)});
  }

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> bucket_order(bucket_count);
  std::iota(bucket_order.begin(), bucket_order.end(), std::size_t{0});
  // Largest buckets first, while most slots are still free.
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHashLayout layout{hash_key, std::vector<DisplacementPair>(bucket_count), std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> trial;
  for (std::size_t b : bucket_order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    // d1 is the outer loop and d2 the inner, so the first fitting pair, which has the smallest d1
    // and then the smallest d2, is the one kept.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        trial.clear();
        for (std::size_t key : members) {
          // The arithmetic wraps at 2^32 before the reduction. For example, d1=1, f1=7, d2=0, f2=3
          // and n=5 give slot 10 % 5 = 0.
          const std::uint32_t mixed = d1 * hashes[key].f1 + d2 + hashes[key].f2;
          const std::size_t slot = mixed % n;
          // Rejects a slot that is already taken, or one already claimed by another key of this
          // bucket. The early break leaves trial short, and that is how the size check below
          // detects the failure.
          if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) break;
          trial.push_back(slot);
        }
        if (trial.size() != members.size()) continue;
        // Slots are committed only once the whole bucket fits.
        for (std::size_t i = 0; i < members.size(); ++i) {
          taken[trial[i]] = true;
          layout.slot_order[trial[i]] = members[i];
        }
        layout.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

PerfectHashLayout build_perfect_hash(std::span<const std::string> keys) {
  // Identical keys hash alike and can never get separate slots, so they are rejected before the
  // search.
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size())
    throw std::invalid_argument("duplicate key in perfect-hash input");

  // The fixed seed makes every build try the same candidates in the same order.
  std::uint64_t state = 0x6b6f6c76616e6500ULL;
  for (int attempt = 0; attempt < hash_key_attempts; ++attempt) {
    if (auto layout = try_hash_key(keys, next_candidate(state))) return std::move(*layout);
  }
  throw std::runtime_error("no perfect-hash layout found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace kol
