/*
 * Checks the perfect-hash lookup and the builder that lays out its tables. The lookup picks a slot
 * from the displacement pairs, the hash key and the path, then compares the stored entry's path in
 * full, so keys that were never stored give null. The builder's slot_order names the input key for
 * each slot. The tests place entries in that order and expect every key to be found in its own
 * slot.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "context/assets/perfect_hash.h"
#include "context/tools/asset_tool/perfect_hash_builder.h"

namespace kol {
namespace {

// The lookup reads only the path of this minimal entry type.
struct KeyEntry {
  std::string_view path;
};

TEST(PerfectHashLookup, KnownKeyAndDisplacementPlaceThePathsInTheirSlots) {
  const DisplacementPair pairs[] = {{2, 0}};
  const KeyEntry entries[] = {
      {"/index.html"}, {"/assets/index-DOWJAFCW.css"}, {"/a.svg"}, {"/b.svg"}, {"/assets/index-Bv0Eui_o.js"}};
  const PerfectHashMap<KeyEntry> map{pairs, entries, 0xDDF9D5F325BE6450ULL};

  // With one displacement pair and this key, these paths land in slots 0, 1 and 4 of five.
  EXPECT_EQ(perfect_hash_slot(pairs, 5, map.hash_key, "/index.html"), 0u);
  EXPECT_EQ(perfect_hash_slot(pairs, 5, map.hash_key, "/assets/index-DOWJAFCW.css"), 1u);
  EXPECT_EQ(perfect_hash_slot(pairs, 5, map.hash_key, "/assets/index-Bv0Eui_o.js"), 4u);
  EXPECT_EQ(find_asset_entry(map, "/index.html"), &entries[0]);
  EXPECT_EQ(find_asset_entry(map, "/assets/index-DOWJAFCW.css"), &entries[1]);
  EXPECT_EQ(find_asset_entry(map, "/assets/index-Bv0Eui_o.js"), &entries[4]);
  // Keys not stored: the full comparison refuses whatever entry their slot holds.
  EXPECT_EQ(find_asset_entry(map, "index.html"), nullptr);
  EXPECT_EQ(find_asset_entry(map, "/INDEX.html"), nullptr);
}

TEST(PerfectHashLookup, MapWithoutDisplacementPairsHoldsNothing) {
  const KeyEntry entries[] = {{"/index.html"}};
  const PerfectHashMap<KeyEntry> map{{}, entries, 0xE207DE9EB6020399ULL};
  // With no displacement pairs, no slot can be selected, so nothing is found; a
  // default-constructed map behaves the same for the empty key.
  EXPECT_EQ(perfect_hash_slot({}, 1, map.hash_key, "/index.html"), std::nullopt);
  EXPECT_EQ(find_asset_entry(map, "/index.html"), nullptr);
  EXPECT_EQ(find_asset_entry(PerfectHashMap<KeyEntry>{}, ""), nullptr);
}

std::vector<std::string> make_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/chunk-" + std::to_string(i) + ".js");
  return keys;
}

// Whatever the build step lays out, the lookup finds every key in one probe, and nothing else.
TEST(PerfectHashBuilder, EveryKeyGetsASlotOfItsOwnThatTheLookupFinds) {
  std::vector<std::vector<std::string>> key_sets = {
      {"/index.html"},
      {"", "/"},
      {"/index.html", "/favicon.svg", "/kolframe.svg", "/assets/index-a.css", "/assets/index-b.js"},
      make_keys(6),
      make_keys(64),
      make_keys(500),
  };
  for (const auto& keys : key_sets) {
    const PerfectHashLayout layout = build_perfect_hash(keys);
    ASSERT_EQ(layout.slot_order.size(), keys.size());
    // The builder makes one displacement pair per five keys, rounded up: 1 key gives 1 pair, 6
    // give 2 and 500 give 100.
    EXPECT_EQ(layout.displacements.size(), (keys.size() + 4) / 5);

    std::vector<KeyEntry> entries;
    for (std::size_t index : layout.slot_order) entries.push_back({keys[index]});
    const PerfectHashMap<KeyEntry> map{layout.displacements, entries, layout.hash_key};
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
      EXPECT_EQ(find_asset_entry(map, entries[slot].path), &entries[slot]) << entries[slot].path;
      // Appending "x" forms a key that was never stored, and whatever slot it hashes to, the full
      // path comparison rejects it.
      EXPECT_EQ(find_asset_entry(map, std::string(entries[slot].path) + "x"), nullptr);
    }
    // Building again from the same keys must give the same hash key, so the layout is reproducible
    // between runs.
    EXPECT_EQ(build_perfect_hash(keys).hash_key, layout.hash_key) << "not reproducible";
  }
}

TEST(PerfectHashBuilder, EdgeInputs) {
  EXPECT_TRUE(build_perfect_hash({}).displacements.empty());
  const std::vector<std::string> duplicated = {"/a", "/b", "/a"};
  // Duplicate paths cannot each own a slot, so the builder throws.
  EXPECT_THROW(build_perfect_hash(duplicated), std::invalid_argument);
}

}  // namespace
}  // namespace kol
