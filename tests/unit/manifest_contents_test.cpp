/*
 * Pins down the manifest map the program builds: which manifests it holds, in what order and with
 * how many permissions, sets and default members. It also checks how every entry is stored and
 * that the command rule manifests hold only allow/deny pairs. Default-set members must name
 * entries that exist. Single entries in the app, window, dialog, opener and fs manifests hold the
 * commands and scope values listed here. One map is built lazily and shared by all tests. Small
 * helpers list keys in iteration order and pull the one value out of each scope object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "context/manifests/manifests.h"

namespace kol {
namespace {

using Texts = std::vector<std::string>;

// Built once on first use and only read afterwards, so every test checks the same map.
const ManifestMap& manifests() {
  static const ManifestMap map = make_manifest_map();
  return map;
}

// Looks up the manifest by key, then the permission by identifier.
const PermissionEntry& permission(std::string_view manifest, std::string_view identifier) {
  return manifests().at(std::string(manifest)).permissions.at(std::string(identifier));
}

// Keys in the map's iteration order, used by the tests that check order.
template <class V>
Texts keys_of(const OrderedMap<V>& map) {
  Texts keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Every object must hold exactly one member. The value under `member` is collected, e.g. the four
// URL patterns of the opener.
std::vector<Json> scope_values(const std::vector<ScopeObject>& objects, const std::string& member) {
  std::vector<Json> values;
  for (const ScopeObject& object : objects) {
    EXPECT_EQ(object.size(), 1u);
    values.push_back(object.at(member));
  }
  return values;
}

TEST(ManifestMap, HoldsTheThirteenManifestsInOrderWithTheirCounts) {
  struct Row {
    const char* key;
    std::size_t permissions;
    std::size_t sets;
    std::size_t default_members;
    const char* first_permission;
    const char* last_permission;
  };
  // Rows are in expected iteration order. "core" has no permissions of its own, only nine default
  // members, and "fs" alone has permission sets. The permission counts add up to 483 and the set
  // counts to 151.
  const Row rows[] = {
      {"core", 0, 0, 9, nullptr, nullptr},
      {"core:app", 30, 0, 8, "allow-app-hide", "deny-version"},
      {"core:event", 8, 0, 4, "allow-emit", "deny-unlisten"},
      {"core:image", 10, 0, 5, "allow-from-bytes", "deny-size"},
      {"core:menu", 44, 0, 22, "allow-append", "deny-text"},
      {"core:path", 16, 0, 8, "allow-basename", "deny-resolve-directory"},
      {"core:resources", 2, 0, 1, "allow-close", "deny-close"},
      {"core:tray", 24, 0, 12, "allow-get-by-id", "deny-set-visible"},
      {"core:webview", 36, 0, 4, "allow-clear-all-browsing-data", "deny-webview-size"},
      {"core:window", 156, 0, 28, "allow-activity-name", "deny-unminimize"},
      {"dialog", 10, 0, 3, "allow-ask", "deny-save"},
      {"fs", 140, 151, 3, "allow-copy-file", "write-files"},
      {"opener", 7, 0, 3, "allow-default-urls", "deny-reveal-item-in-dir"},
  };
  // The size is asserted first so the iterator walked alongside the rows can never pass the end.
  ASSERT_EQ(manifests().size(), std::size(rows));
  auto manifest = manifests().begin();
  std::size_t permission_total = 0, set_total = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(manifest->first, row.key);
    const PermissionManifest& m = manifest->second;
    EXPECT_EQ(m.permissions.size(), row.permissions);
    EXPECT_EQ(m.permission_sets.size(), row.sets);
    // Asserted because the default set is dereferenced in the lines that follow.
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->permissions.size(), row.default_members);
    EXPECT_FALSE(m.global_scope_schema);
    // The default set is kept apart in `default_set`, never among the named sets.
    EXPECT_EQ(m.permission_sets.count("default"), 0u);
    // Rows with no permissions carry null first and last identifiers and skip these checks.
    if (row.first_permission) {
      EXPECT_EQ(m.permissions.begin()->first, row.first_permission);
      EXPECT_EQ(m.permissions.rbegin()->first, row.last_permission);
    }
    permission_total += m.permissions.size();
    set_total += m.permission_sets.size();
    ++manifest;
  }
  EXPECT_EQ(permission_total, 483u);
  EXPECT_EQ(set_total, 151u);
}

TEST(ManifestMap, EveryPermissionIsStoredUnderItsIdentifierWithoutDescriptionPlatformsOrVersion) {
  std::size_t with_scope = 0;
  for (const auto& [key, manifest] : manifests()) {
    for (const auto& [identifier, entry] : manifest.permissions) {
      EXPECT_EQ(entry.identifier, identifier);
      EXPECT_FALSE(entry.description) << identifier;
      EXPECT_FALSE(entry.deny_scope) << identifier;
      EXPECT_FALSE(entry.platforms) << identifier;
      EXPECT_FALSE(entry.version) << identifier;
      if (entry.allow_scope) ++with_scope;
    }
    for (const auto& [identifier, set] : manifest.permission_sets) {
      EXPECT_EQ(set.identifier, identifier);
      EXPECT_EQ(set.description, "");
    }
  }
  EXPECT_EQ(with_scope, 76u);  // 75 fs scope permissions and the opener's default URLs
}

// A rule manifest's identifier is "allow-" or "deny-" plus the command with "-" in place of "_".
// For example, "allow-set-title" strips 6 characters to "set-title", which gives "set_title"; the
// deny form strips 5.
TEST(ManifestMap, RuleManifestsHoldExactlyTheAllowDenyPairOfEachCommand) {
  for (const char* key : {"core:app", "core:event", "core:image", "core:menu", "core:path", "core:resources",
                          "core:tray", "core:webview", "core:window"}) {
    const PermissionManifest& manifest = manifests().at(key);
    for (const auto& [identifier, entry] : manifest.permissions) {
      bool allow = identifier.starts_with("allow-");
      ASSERT_TRUE(allow || identifier.starts_with("deny-")) << identifier;
      std::string command = identifier.substr(allow ? 6 : 5);
      for (char& c : command)
        if (c == '-') c = '_';
      EXPECT_EQ(entry.allow_commands, allow ? Texts{command} : Texts{}) << key << " " << identifier;
      EXPECT_EQ(entry.deny_commands, allow ? Texts{} : Texts{command}) << key << " " << identifier;
      EXPECT_FALSE(entry.allow_scope) << identifier;
      // Each allowing permission has its denying twin.
      if (allow) {
        EXPECT_EQ(manifest.permissions.count("deny-" + identifier.substr(6)), 1u) << identifier;
      }
    }
  }
}

TEST(ManifestMap, DefaultSetMembersNameEntriesOfTheirManifestOrOtherDefaultSets) {
  for (const auto& [key, manifest] : manifests()) {
    // Members of core's default set must end in ":default" and name another "core:" manifest. For
    // example, "core:tray:default" minus its last 8 characters is "core:tray". Members in every
    // other manifest must be a local permission or set.
    for (const std::string& member : manifest.default_set->permissions) {
      if (key == "core") {
        ASSERT_TRUE(member.ends_with(":default")) << member;
        std::string target = member.substr(0, member.size() - 8);
        EXPECT_TRUE(target.starts_with("core:") && manifests().count(target)) << member;
      } else {
        EXPECT_TRUE(manifest.permissions.count(member) || manifest.permission_sets.count(member))
            << key << " " << member;
      }
    }
  }
  // Compared in the listed order, which is not sorted, so the order of core's defaults is fixed
  // too.
  EXPECT_EQ(manifests().at("core").default_set->permissions,
            (Texts{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                   "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                   "core:tray:default"}));
}

TEST(ManifestMap, AppManifestNamesTheFrameworkVersionCommand) {
  EXPECT_EQ(permission("core:app", "allow-kolframe-version").allow_commands, Texts{"kolframe_version"});
  EXPECT_EQ(manifests().at("core:app").default_set->permissions,
            (Texts{"allow-version", "allow-name", "allow-kolframe-version", "allow-identifier", "allow-bundle-type",
                   "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}));
}

TEST(ManifestMap, WindowManifestKeepsLookAlikeCommandsApart) {
  const auto& window = manifests().at("core:window");
  Texts keys = keys_of(window.permissions);
  // Positions follow byte order of the identifiers. "allow-is-maximizable" comes before
  // "allow-is-maximized" because "b" sorts before "e", and "allow-set-size-constraints" comes
  // before "allow-set-skip-taskbar" because "i" sorts before "k".
  auto index = [&](const char* id) { return std::find(keys.begin(), keys.end(), id) - keys.begin(); };
  EXPECT_LT(index("allow-is-maximizable"), index("allow-is-maximized"));
  EXPECT_LT(index("allow-set-size"), index("allow-set-size-constraints"));
  EXPECT_LT(index("allow-set-size-constraints"), index("allow-set-skip-taskbar"));
  EXPECT_EQ(permission("core:window", "allow-title").allow_commands, Texts{"title"});
  EXPECT_EQ(permission("core:window", "deny-set-title").deny_commands, Texts{"set_title"});
  EXPECT_EQ(window.permissions.count("allow-print"), 0u);
  const Texts& defaults = window.default_set->permissions;
  // The window defaults hold the internal toggle-maximize permission and not the plain one.
  EXPECT_NE(std::find(defaults.begin(), defaults.end(), "allow-internal-toggle-maximize"), defaults.end());
  EXPECT_EQ(std::find(defaults.begin(), defaults.end(), "allow-toggle-maximize"), defaults.end());
}

TEST(ManifestMap, DialogPermissionsForAskAndConfirmNameTheMessageCommand) {
  struct Row {
    const char* identifier;
    Texts allow;
    Texts deny;
  };
  // "ask", "confirm" and "message" all allow or deny the same "message" command, so granting
  // "allow-ask" grants "message".
  const Row rows[] = {
      {"allow-ask", {"message"}, {}},    {"allow-confirm", {"message"}, {}}, {"allow-message", {"message"}, {}},
      {"allow-open", {"open"}, {}},      {"allow-save", {"save"}, {}},       {"deny-ask", {}, {"message"}},
      {"deny-confirm", {}, {"message"}}, {"deny-message", {}, {"message"}},  {"deny-open", {}, {"open"}},
      {"deny-save", {}, {"save"}},
  };
  for (const Row& row : rows) {
    const PermissionEntry& entry = permission("dialog", row.identifier);
    EXPECT_EQ(entry.allow_commands, row.allow) << row.identifier;
    EXPECT_EQ(entry.deny_commands, row.deny) << row.identifier;
  }
  EXPECT_EQ(manifests().at("dialog").default_set->permissions, (Texts{"allow-message", "allow-save", "allow-open"}));
}

TEST(ManifestMap, OpenerDefaultUrlsCarryOnlyTheFourUrlPatterns) {
  // Carries only scope values: no commands in either direction and no deny scope.
  const PermissionEntry& urls = permission("opener", "allow-default-urls");
  EXPECT_TRUE(urls.allow_commands.empty());
  EXPECT_TRUE(urls.deny_commands.empty());
  EXPECT_FALSE(urls.deny_scope);
  ASSERT_TRUE(urls.allow_scope);
  EXPECT_EQ(scope_values(*urls.allow_scope, "url"), (std::vector<Json>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_EQ(permission("opener", "allow-open-url").allow_commands, Texts{"open_url"});
  EXPECT_EQ(manifests().at("opener").default_set->permissions,
            (Texts{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

TEST(FsManifest, PermissionsFallIntoTheirKinds) {
  std::size_t allow = 0, deny = 0, scope = 0;
  Texts others;
  // Sorted by prefix, the 140 fs permissions are 27 allow, 29 deny, 75 scope and 9 others.
  // "deny-default" is a set, not a permission.
  for (const auto& [identifier, entry] : manifests().at("fs").permissions) {
    if (identifier.starts_with("allow-"))
      ++allow;
    else if (identifier.starts_with("deny-"))
      ++deny;
    else if (identifier.starts_with("scope-"))
      ++scope;
    else
      others.push_back(identifier);
  }
  EXPECT_EQ(allow, 27u);
  EXPECT_EQ(deny, 29u);
  EXPECT_EQ(scope, 75u);
  EXPECT_EQ(others, (Texts{"create-app-specific-dirs", "read-all", "read-app-specific-dirs-recursive", "read-dirs",
                           "read-files", "read-meta", "scope", "write-all", "write-files"}));
  EXPECT_EQ(manifests().at("fs").permissions.count("deny-default"), 0u);
}

TEST(FsManifest, CommandPermissionsAndTheirExceptions) {
  struct Row {
    const char* identifier;
    Texts allow;
    Texts deny;
  };
  // An allow can cover more commands than its deny twin. "allow-write-file" allows "write_file",
  // "open" and "write", while "deny-write-file" denies only "write_file". "scope" and both
  // "deny-webview-data-*" entries hold no commands and no scope values.
  const Row rows[] = {
      {"allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}, {}},
      {"deny-read-text-file-lines", {}, {"read_text_file_lines"}},
      {"allow-write-file", {"write_file", "open", "write"}, {}},
      {"deny-write-file", {}, {"write_file"}},
      {"allow-read-text-file", {"read_text_file"}, {}},
      {"allow-write-text-file", {"write_text_file"}, {}},
      {"allow-start-accessing-security-scoped-resource", {"start_accessing_security_scoped_resource"}, {}},
      {"deny-start-accessing-security-scoped-resource", {}, {"start_accessing_security_scoped_resource"}},
      {"create-app-specific-dirs", {"mkdir", "scope-app-index"}, {}},
      {"read-app-specific-dirs-recursive",
       {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
        "scope-app-recursive"},
       {}},
      {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}, {}},
      {"write-all",
       {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
        "write_text_file"},
       {}},
      {"scope", {}, {}},
      {"deny-webview-data-linux", {}, {}},
      {"deny-webview-data-windows", {}, {}},
  };
  for (const Row& row : rows) {
    const PermissionEntry& entry = permission("fs", row.identifier);
    EXPECT_EQ(entry.allow_commands, row.allow) << row.identifier;
    EXPECT_EQ(entry.deny_commands, row.deny) << row.identifier;
    EXPECT_FALSE(entry.allow_scope) << row.identifier;
  }
  // These four deny identifiers must be adjacent, in byte order.
  Texts keys = keys_of(manifests().at("fs").permissions);
  auto at = std::find(keys.begin(), keys.end(), "deny-watch");
  ASSERT_NE(at, keys.end());
  EXPECT_EQ(Texts(at, at + 4),
            (Texts{"deny-watch", "deny-webview-data-linux", "deny-webview-data-windows", "deny-write"}));
}

TEST(FsManifest, ScopePermissionsListTheirPathPatterns) {
  struct Row {
    const char* identifier;
    std::vector<Json> paths;
  };
  const Row rows[] = {
      {"scope-app",
       {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*", "$APPCACHE",
        "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}},
      {"scope-app-index", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
      {"scope-app-recursive",
       {"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**", "$APPCACHE",
        "$APPCACHE/**", "$APPLOG", "$APPLOG/**"}},
      {"scope-home", {"$HOME", "$HOME/*"}},
      {"scope-home-index", {"$HOME"}},
      {"scope-home-recursive", {"$HOME", "$HOME/**"}},
      {"scope-applocaldata-recursive", {"$APPLOCALDATA", "$APPLOCALDATA/**"}},
      {"scope-video-index", {"$VIDEO"}},
  };
  for (const Row& row : rows) {
    const PermissionEntry& entry = permission("fs", row.identifier);
    EXPECT_TRUE(entry.allow_commands.empty());
    EXPECT_TRUE(entry.deny_commands.empty());
    ASSERT_TRUE(entry.allow_scope) << row.identifier;
    EXPECT_EQ(scope_values(*entry.allow_scope, "path"), row.paths) << row.identifier;
  }
  // Counts scope objects, not permissions: 76 permissions with scope values hold 145 objects in
  // total.
  std::size_t objects = 0;
  for (const auto& [identifier, entry] : manifests().at("fs").permissions)
    if (entry.allow_scope) objects += entry.allow_scope->size();
  EXPECT_EQ(objects, 145u);
}

TEST(FsManifest, PermissionSetsPairAGroupWithAScopeOfTheSameWord) {
  const PermissionManifest& fs = manifests().at("fs");
  struct Row {
    const char* identifier;
    Texts members;
  };
  // Most sets pair a command group with the scope permission of the same word. "deny-default"
  // instead groups the two webview-data denials.
  const Row rows[] = {
      {"allow-app-meta", {"read-meta", "scope-app-index"}},
      {"allow-appcache-meta", {"read-meta", "scope-appcache-index"}},
      {"allow-home-read-recursive", {"read-all", "scope-home-recursive"}},
      {"allow-video-write-recursive", {"write-all", "scope-video-recursive"}},
      {"allow-desktop-read", {"read-all", "scope-desktop"}},
      {"allow-temp-write", {"write-all", "scope-temp"}},
      {"allow-log-meta-recursive", {"read-meta", "scope-log-recursive"}},
      {"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}},
  };
  // Each call builds a fresh map, so this compares two independent builds: `make_manifest_map`
  // must give the same contents every time it runs.
  for (const Row& row : rows) EXPECT_EQ(fs.permission_sets.at(row.identifier).permissions, row.members);

  Texts keys = keys_of(fs.permission_sets);
  // Set identifiers iterate in byte order. "allow-app-write-recursive" is followed by
  // "allow-appcache-meta" because "-" sorts before "c".
  EXPECT_EQ(keys.front(), "allow-app-meta");
  EXPECT_EQ(keys.back(), "deny-default");
  auto follows = [&](const char* before, const char* after) {
    auto at = std::find(keys.begin(), keys.end(), before);
    return at != keys.end() && at + 1 != keys.end() && *(at + 1) == after;
  };
  EXPECT_TRUE(follows("allow-app-write-recursive", "allow-appcache-meta"));
  EXPECT_TRUE(follows("allow-temp-write-recursive", "allow-template-meta"));
  EXPECT_EQ(fs.permission_sets.count("allow-music-read"), 0u);
  // Each set member must be a permission of fs, never another set.
  for (const auto& [identifier, set] : fs.permission_sets)
    for (const std::string& member : set.permissions)
      EXPECT_EQ(fs.permissions.count(member), 1u) << identifier << " " << member;
  EXPECT_EQ(fs.default_set->permissions,
            (Texts{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
}

TEST(ManifestMap, TwoBuildsAreEqual) { EXPECT_EQ(make_manifest_map(), manifests()); }

}  // namespace
}  // namespace kol
