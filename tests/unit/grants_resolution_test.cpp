// The grants generator's rules, on small manifests made to show each one, and the grants the
// program holds: exactly what its capability resolves to against the real manifests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/grants/main_window_grants.h"
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"
#include "context/tools/grants_tool/capability.h"
#include "context/tools/grants_tool/resolve_capability.h"

namespace kol::grants_tool {
namespace {

ScopeObject scope(std::string name, std::string text) {
  ScopeObject object;
  insert_scope_field(object, std::move(name), Json(std::move(text)));
  return object;
}

// The capability's scope lists start out unset and are set here only when a list is non-empty, so
// a permission given no values carries neither an allow scope nor a deny scope.
PermissionEntry scope_permission(std::string identifier, std::vector<ScopeObject> allow,
                                 std::vector<ScopeObject> deny = {}) {
  PermissionEntry entry;
  entry.identifier = identifier;
  if (!allow.empty()) entry.allow_scope = std::move(allow);
  if (!deny.empty()) entry.deny_scope = std::move(deny);
  return entry;
}

// "core" bundles the default set of "core:tray"; "files" has a set that nests another, a
// permission that denies, scope permissions with and without values, and a command
// permission that carries scope values.
ManifestMap fixture_manifests() {
  ManifestMap manifests;

  PermissionManifest core;
  // The only member of core's default set names the default set of another manifest. Resolving
  // `core:default` must follow it into "core:tray".
  constexpr std::string_view core_members[] = {"core:tray:default"};
  core.default_set = make_permission_set("default", core_members);
  insert_manifest(manifests, "core", std::move(core));

  constexpr std::string_view tray_commands[] = {"new", "set_icon", "set_title"};
  // "set_icon" has no default member, so `core:default` grants only "new" and "set_title".
  constexpr std::string_view tray_defaults[] = {"allow-set-title", "allow-new"};
  insert_manifest(manifests, "core:tray", make_rule_manifest(tray_commands, tray_defaults));

  PermissionManifest files;
  constexpr std::string_view file_commands[] = {"read", "remove", "write"};
  // The sets below name "allow-read", "allow-write" and "deny-remove". Only this call can supply
  // them, because nothing else in the fixture inserts those identifiers.
  add_command_permissions(files.permissions, file_commands);
  // Allows "read" directly, so granting it together with "reading" reaches "read" twice.
  add_permission(files.permissions, "read-and-write", {"read", "write"}, {});
  insert_permission(files.permissions, "scope-home", scope_permission("scope-home", {scope("path", "$HOME/**")}));
  // A scope permission with no values at all. It sits in the default set to show that such a
  // member adds nothing.
  insert_permission(files.permissions, "scope-none", scope_permission("scope-none", {}));
  // Has only a deny scope, so its value goes to the deny list of the files global scope, never to
  // the allow list.
  insert_permission(files.permissions, "scope-secrets",
                    scope_permission("scope-secrets", {}, {scope("path", "$HOME/.ssh/**")}));
  // Both names a command and carries scope values, which resolution refuses (see
  // `RefusesWhatItCannotResolve`).
  PermissionEntry scoped_read = scope_permission("scoped-read", {scope("path", "$HOME/*")});
  scoped_read.allow_commands = {"read"};
  insert_permission(files.permissions, "scoped-read", std::move(scoped_read));
  constexpr std::string_view reading[] = {"allow-read", "scope-home"};
  insert_permission_set(files.permission_sets, "reading", make_permission_set("reading", reading));
  constexpr std::string_view defaults[] = {"reading", "scope-none", "deny-remove"};
  files.default_set = make_permission_set("default", defaults);
  // A set that lists itself. Resolving it is expected to fail with "includes itself".
  constexpr std::string_view loop[] = {"allow-write", "loop"};
  insert_permission_set(files.permission_sets, "loop", make_permission_set("loop", loop));
  insert_manifest(manifests, "files", std::move(files));
  return manifests;
}

// Builds a fresh fixture and a capability for the single window "main" on each call, so no test
// sees state left by another.
CapabilityGrants resolve(std::vector<std::string> permissions) {
  return resolve_capability(fixture_manifests(), Capability{{"main"}, std::move(permissions)});
}

// Returns the `runtime_error` message, or "(no error)" when resolution succeeds. That text
// contains none of the expected messages, so the check below fails and prints the permission.
// Other exception types propagate.
std::string resolve_error(std::vector<std::string> permissions) {
  try {
    resolve(std::move(permissions));
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(GrantsGenerator, SetsStandForTheirMembersAcrossManifests) {
  const CapabilityGrants grants = resolve({"core:default"});
  EXPECT_EQ(grants.windows, std::vector<std::string>{"main"});
  // The service of "core:tray" is "tray"; only the default set's members are granted.
  EXPECT_EQ(grants.allowed_commands, (OrderedMap<std::size_t>{{"plugin:tray|new", 1}, {"plugin:tray|set_title", 1}}));
  EXPECT_TRUE(grants.denied_commands.empty());
  EXPECT_TRUE(grants.global_scopes.empty());
}

TEST(GrantsGenerator, NestedSetsDenialsAndScopesOfOneManifest) {
  const CapabilityGrants grants = resolve({"files:default"});
  // "read" comes from "allow-read" inside "reading", and "remove" from "deny-remove". "write" is
  // absent because the default set reaches no "allow-write".
  EXPECT_EQ(grants.allowed_commands, (OrderedMap<std::size_t>{{"plugin:files|read", 1}}));
  EXPECT_EQ(grants.denied_commands, (OrderedMap<std::size_t>{{"plugin:files|remove", 1}}));
  // "scope-none" adds nothing, but still makes the service's global scope.
  ASSERT_EQ(grants.global_scopes.size(), 1u);
  // The allow list holds the one value from "scope-home"; the deny list is empty.
  EXPECT_EQ(grants.global_scopes.at("files"), (GlobalScope{{scope("path", "$HOME/**")}, {}}));
}

TEST(GrantsGenerator, ACommandReachedTwiceHasTwoEntries) {
  // "read" is reached through both "files:reading" and "files:read-and-write", so its count is 2.
  // Each grant path adds an entry; duplicates are not merged.
  const CapabilityGrants grants = resolve({"files:reading", "files:read-and-write", "core:tray:default"});
  EXPECT_EQ(
      grants.allowed_commands,
      (OrderedMap<std::size_t>{
          {"plugin:files|read", 2}, {"plugin:files|write", 1}, {"plugin:tray|new", 1}, {"plugin:tray|set_title", 1}}));
}

TEST(GrantsGenerator, ScopeValuesCollectInGrantOrder) {
  // "scope-home" granted twice gives its value twice. The deny value of "scope-secrets" goes to
  // the deny list even though it is granted first. None of these permissions names a command.
  const CapabilityGrants grants = resolve({"files:scope-secrets", "files:scope-home", "files:scope-home"});
  EXPECT_EQ(grants.global_scopes.at("files"),
            (GlobalScope{{scope("path", "$HOME/**"), scope("path", "$HOME/**")}, {scope("path", "$HOME/.ssh/**")}}));
  EXPECT_TRUE(grants.allowed_commands.empty());
}

TEST(GrantsGenerator, RefusesWhatItCannotResolve) {
  struct Case {
    std::string permission;
    std::string error;
  };
  // The "tray" case uses the service name, which is not a manifest key: the manifest is keyed
  // "core:tray". Each error is matched as a substring of the thrown message.
  const Case cases[] = {
      {"allow-read", "\"allow-read\" names no manifest"},
      {"disk:allow-read", "no manifest \"disk\""},
      {"files:allow-copy", "manifest \"files\" has no permission or set \"allow-copy\""},
      {"tray:allow-new", "no manifest \"tray\""},  // the manifest key, not the service name
      {"files:loop", "permission set \"files:loop\" includes itself"},
      {"files:scoped-read", "\"scoped-read\" of \"files\" names commands and carries scope values"},
  };
  for (const Case& test : cases) {
    // On failure, resolution runs a second time just to print the message.
    EXPECT_NE(resolve_error({test.permission}).find(test.error), std::string::npos)
        << test.permission << ": " << resolve_error({test.permission});
  }
}

TEST(GrantsGenerator, ReadsTheCapabilityStrictly) {
  // Window entries may be glob patterns such as "tool-*". The "[main" case below is a pattern that
  // does not compile.
  const Capability capability = parse_capability(R"({"windows": ["main", "tool-*"], "permissions": ["fs:default"]})");
  EXPECT_EQ(capability.windows, (std::vector<std::string>{"main", "tool-*"}));
  EXPECT_EQ(capability.permissions, std::vector<std::string>{"fs:default"});

  struct Case {
    const char* text;
    const char* error;
  };
  // Cases include a trailing comma, a top-level array, a missing or empty "windows", a non-list
  // "windows", a non-string permission, an unknown member and a bad pattern. Each must be refused
  // with a message containing the given text.
  const Case cases[] = {
      {R"({"windows": ["main"], "permissions": ["fs:default"],)", "not JSON"},
      {R"(["main"])", "not a JSON object"},
      {R"({"permissions": []})", "no \"windows\""},
      {R"({"windows": [], "permissions": []})", "names no window"},
      {R"({"windows": "main", "permissions": []})", "\"windows\" is not a list"},
      {R"({"windows": ["main"], "permissions": [7]})", "\"permissions\" holds 7"},
      {R"({"windows": ["main"], "permissions": [], "webviews": []})", "unknown member \"webviews\""},
      {R"({"windows": ["[main"], "permissions": []})", "window pattern \"[main\""},
  };
  for (const Case& test : cases) {
    std::string error = "(no error)";
    try {
      parse_capability(test.text);
    } catch (const std::runtime_error& thrown) {
      error = thrown.what();
    }
    EXPECT_NE(error.find(test.error), std::string::npos) << test.text << ": " << error;
  }
}

// Counts entries rather than keys, so a command granted twice counts twice: 107 keys give 108
// entries in the held grants.
std::size_t entry_count(const CommandGrants& grants) {
  std::size_t count = 0;
  for (const auto& [key, entries] : grants) count += entries.size();
  return count;
}

// What the build generated and the program turns into records is what the capability file
// resolves to now: the tables are neither stale nor changed on their way into the records.
TEST(GrantsResolution, HeldGrantsAreWhatTheCapabilityResolvesTo) {
  // `resolved` comes from the real manifests and the capability file the build names. `held` is
  // what the program builds into its records.
  const CapabilityGrants resolved = resolve_capability(make_manifest_map(), read_capability(KOL_MAIN_CAPABILITY_FILE));
  const ResolvedGrants held = make_main_window_grants();

  // Held grants keep a list of entries per command, while resolution keeps only counts. The lists
  // are turned into counts so the two can be compared.
  OrderedMap<std::size_t> held_counts;
  for (const auto& [key, entries] : held.allowed_commands) {
    held_counts[key] = entries.size();
    for (const AllowedCommandEntry& entry : entries) {
      std::vector<std::string> windows;
      // Each held entry's window patterns, as text, must equal the capability's window list in the
      // same order.
      for (const GlobPattern& pattern : entry.windows) windows.push_back(pattern.text());
      EXPECT_EQ(windows, resolved.windows) << key;
    }
  }
  EXPECT_EQ(held_counts, resolved.allowed_commands);
  EXPECT_TRUE(held.denied_commands.empty());
  EXPECT_TRUE(resolved.denied_commands.empty());
  EXPECT_TRUE(held.command_scopes.empty());
  EXPECT_EQ(held.global_scopes, resolved.global_scopes);
  EXPECT_EQ(held.has_app_manifest, false);
}

TEST(GrantsResolution, HeldGrantsHaveTheirCountsAndOrder) {
  ResolvedGrants held = make_main_window_grants();
  // 107 command keys with 108 entries: exactly one command, "plugin:fs|read_text_file", is granted
  // twice.
  EXPECT_EQ(held.allowed_commands.size(), 107u);
  EXPECT_EQ(entry_count(held.allowed_commands), 108u);
  EXPECT_EQ(held.allowed_commands.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(held.allowed_commands.rbegin()->first, "plugin:window|title");
  EXPECT_TRUE(held.denied_commands.empty());
  EXPECT_TRUE(held.command_scopes.empty());

  const auto& twice = held.allowed_commands.at("plugin:fs|read_text_file");
  ASSERT_EQ(twice.size(), 2u);
  // The two entries for the command reached twice must be identical: one main window, no scope id,
  // no webviews, local content.
  EXPECT_EQ(twice[0], twice[1]);
  for (const auto& [key, entries] : held.allowed_commands) {
    for (const AllowedCommandEntry& entry : entries) {
      EXPECT_FALSE(entry.scope_id) << key;
      ASSERT_EQ(entry.windows.size(), 1u) << key;
      EXPECT_EQ(entry.windows[0].text(), "main");
      EXPECT_TRUE(entry.webviews.empty());
      EXPECT_TRUE(std::holds_alternative<LocalContent>(entry.content_origin));
    }
  }
  // "plugin:fs|scope-app-index" and "scope-app-recursive" appear as command keys because the fs
  // manifest lists them in the allow_commands of "create-app-specific-dirs" and
  // "read-app-specific-dirs-recursive".
  for (const char* key :
       {"plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save", "plugin:fs|scope-app-index",
        "plugin:fs|scope-app-recursive", "plugin:fs|write_text_file", "plugin:app|kolframe_version"})
    EXPECT_EQ(held.allowed_commands.count(key), 1u) << key;
  // "ask" and "confirm" never become keys: the dialog permissions for them allow the "message"
  // command instead.
  for (const char* key : {"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:opener|open_path", "plugin:fs|remove",
                          "plugin:window|close"})
    EXPECT_EQ(held.allowed_commands.count(key), 0u) << key;

  // Only two services get a global scope. "fs" sorts first and has an entry with empty allow and
  // deny lists.
  ASSERT_EQ(held.global_scopes.size(), 2u);
  EXPECT_EQ(held.global_scopes.begin()->first, "fs");
  EXPECT_EQ(held.global_scopes.at("fs"), GlobalScope{});
  std::vector<std::string> urls;
  // Each opener allow object has exactly one member, "url". The four values come in the order the
  // opener manifest lists them.
  for (const ScopeObject& object : held.global_scopes.at("opener").allow) {
    EXPECT_EQ(object.size(), 1u);
    urls.push_back(*scope_text(object, "url"));
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(held.global_scopes.at("opener").deny.empty());
}

}  // namespace
}  // namespace kol::grants_tool
