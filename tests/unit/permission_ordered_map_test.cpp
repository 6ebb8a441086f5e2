/*
 * Checks the ordered map behind resolved permissions and its typed wrappers: keys iterate in
 * unsigned byte order whatever the insertion order, a replace hands back the earlier value and
 * leaves the stored key where it was, and lookup matches only whole keys. insert_allowed_command,
 * insert_global_scope and insert_scope_field follow the same replace-and-return rule, and
 * scope_text reads a field back only when it is a text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/permissions/ordered_map.h"
#include "context/permissions/resolved_grants.h"

namespace kol {
namespace {

// Collects the keys in iteration order, which is what the ordering tests compare.
std::vector<std::string> keys_of(const OrderedMap<int>& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

TEST(PermissionOrderedMap, IteratesInUnsignedByteOrderWhateverTheInsertionOrder) {
  OrderedMap<int> map;
  // A byte above 0x7F must sort after every ASCII byte even where char is signed.
  for (const char* key : {"deny-a", "\xC3\xA4", "allow-remove-at", "core:app", "allow-remove", "core",
                          "allow-set-icon-as-template", "allow-set-icon", "Z"})
    insert_or_replace(map, key, 0);
  // Worked through: "Z" (0x5A) precedes every lower-case letter, a key sorts before any longer key
  // it prefixes, as with core and core:app, and the 0xC3 lead byte ends the list.
  EXPECT_EQ(keys_of(map),
            (std::vector<std::string>{"Z", "allow-remove", "allow-remove-at", "allow-set-icon",
                                      "allow-set-icon-as-template", "core", "core:app", "deny-a", "\xC3\xA4"}));
}

TEST(PermissionOrderedMap, ReplacingGivesTheEarlierValueBackAndKeepsTheKeyInPlace) {
  OrderedMap<int> map;
  EXPECT_EQ(insert_or_replace(map, "b", 1), std::nullopt);
  EXPECT_EQ(insert_or_replace(map, "a", 2), std::nullopt);
  EXPECT_EQ(insert_or_replace(map, "c", 3), std::nullopt);
  // The key's address is taken so the replace below can be shown to leave the stored key object in
  // place rather than reinserting it.
  const std::string* stored_key = &map.find("b")->first;

  EXPECT_EQ(insert_or_replace(map, "b", 10), std::optional<int>(1));
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(&map.find("b")->first, stored_key);
  EXPECT_EQ(keys_of(map), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(map.at("b"), 10);
}

// No prefix, trailing-space or case-folded match is found, while a string_view of the exact key
// finds it.
TEST(PermissionOrderedMap, KeysMatchOnlyAsWholeTexts) {
  OrderedMap<int> map;
  insert_or_replace(map, "plugin:fs|read_dir", 1);
  EXPECT_EQ(map.count("plugin:fs|read"), 0u);
  EXPECT_EQ(map.count("plugin:fs|read_dir "), 0u);
  EXPECT_EQ(map.count("Plugin:fs|read_dir"), 0u);
  EXPECT_EQ(map.count(std::string_view("plugin:fs|read_dir")), 1u);
}

TEST(PermissionOrderedMap, ReplacingAGrantListKeepsTheKeyCountAndGivesTheListBack) {
  CommandGrants grants;
  AllowedCommandEntry first;
  first.scope_id = 1;
  AllowedCommandEntry second;
  second.scope_id = 2;
  EXPECT_FALSE(insert_allowed_command(grants, "plugin:fs|read_dir", {first}));
  EXPECT_FALSE(insert_allowed_command(grants, "plugin:fs|write_text_file", {first}));

  auto replaced = insert_allowed_command(grants, "plugin:fs|read_dir", {second, second});
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, std::vector<AllowedCommandEntry>{first});
  EXPECT_EQ(grants.size(), 2u);
  EXPECT_EQ(grants.at("plugin:fs|read_dir").size(), 2u);

  GlobalScopes scopes;
  EXPECT_FALSE(insert_global_scope(scopes, "fs", GlobalScope{}));
  ScopeObject url;
  insert_scope_field(url, "url", Json("tel:*"));
  // The first list is the allow list, as the check below shows; the earlier, empty value comes
  // back.
  auto earlier = insert_global_scope(scopes, "fs", GlobalScope{{url}, {}});
  ASSERT_TRUE(earlier);
  EXPECT_TRUE(earlier->allow.empty());
  EXPECT_EQ(scopes.at("fs").allow.size(), 1u);
}

TEST(PermissionOrderedMap, ScopeFieldReplacesAndReadsBackAsText) {
  ScopeObject object;
  EXPECT_FALSE(insert_scope_field(object, "url", Json("http://*")));
  auto earlier = insert_scope_field(object, "url", Json("https://*"));
  ASSERT_TRUE(earlier);
  EXPECT_EQ(*earlier, Json("http://*"));
  ASSERT_NE(scope_text(object, "url"), nullptr);
  EXPECT_EQ(*scope_text(object, "url"), "https://*");
  EXPECT_EQ(scope_text(object, "path"), nullptr);
  insert_scope_field(object, "path", Json(3));
  EXPECT_EQ(scope_text(object, "path"), nullptr);  // present, but not a text
}

}  // namespace
}  // namespace kol
