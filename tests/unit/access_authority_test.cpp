/*
 * Tests the AccessAuthority made from manifests and grants. It covers how resolve_grants admits a
 * command key for a window, a webview and a caller origin, and how global and command scopes are
 * converted and cached. main_authority builds one authority from the held manifests and
 * main-window grants and shares it read-only. Helpers build glob-based entries for local or remote
 * content, plus scope objects. Some tests check counts and admissions of the held grants; others
 * build small ResolvedGrants by hand so that one rule can be traced with known scope ids.
 */
#include "context/permissions/access_authority.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "context/application_context.h"
#include "context/grants/main_window_grants.h"
#include "context/manifests/manifests.h"

namespace kol {
namespace {

const CallerOrigin local_page{true, ""};
const CallerOrigin remote_page{false, "http://127.0.0.1:8080/index.html"};

// A function-local static, built once on first use and shared by every test that reads it; no test
// changes it.
const AccessAuthority& main_authority() {
  static const AccessAuthority authority = new_access_authority(make_manifest_map(), make_main_window_grants());
  return authority;
}

GlobPattern glob(const char* text) { return compile_glob(text).value(); }

// The entry has one window pattern and no content origin set, which the tests treat as local
// content. The scope id, when given, is what get_command_scope looks up and what the ordering test
// reads back.
AllowedCommandEntry local_entry(const char* window, std::optional<std::uint64_t> scope_id = {}) {
  AllowedCommandEntry entry;
  entry.scope_id = scope_id;
  entry.windows.push_back(glob(window));
  return entry;
}

// A remote entry admits window "main" only for callers whose URL matches the compiled pattern; the
// pattern's text is kept beside it.
AllowedCommandEntry remote_entry(const char* url_pattern) {
  AllowedCommandEntry entry;
  entry.windows.push_back(glob("main"));
  entry.content_origin = RemoteContent{std::make_shared<const GlobPattern>(glob(url_pattern)), url_pattern};
  return entry;
}

// A scope object with one text field, e.g. scope("path", "$TEMP").
ScopeObject scope(const char* member, const char* text) {
  ScopeObject object;
  insert_scope_field(object, member, Json(text));
  return object;
}

// The held authority has 13 manifests, 107 allowed keys and 2 global scopes. Its denials, command
// scopes and both caches start empty.
TEST(AccessAuthority, TakesTheManifestsAndGrantsOverWhole) {
  const AccessAuthority& authority = main_authority();
  EXPECT_EQ(authority.manifests.size(), 13u);
  EXPECT_EQ(authority.allowed_commands.size(), 107u);
  EXPECT_TRUE(authority.denied_commands.empty());
  EXPECT_TRUE(authority.command_scopes.empty());
  EXPECT_TRUE(authority.scope_cache.empty());
  EXPECT_TRUE(authority.global_scope_cache.empty());
  EXPECT_EQ(authority.global_scopes.size(), 2u);
  EXPECT_FALSE(authority.has_app_manifest);

  ResolvedGrants grants;
  // The grants' command scopes become scope_cache entries at construction. Id 9 is inserted before
  // id 2, yet 2 comes first and 9 last, so the cache is ordered by id. has_app_manifest is carried
  // over from the grants.
  grants.command_scopes[9] = GlobalScope{};
  grants.command_scopes[2] = GlobalScope{};
  grants.has_app_manifest = true;
  AccessAuthority with_scopes = new_access_authority({}, std::move(grants));
  ASSERT_EQ(with_scopes.scope_cache.size(), 2u);
  EXPECT_EQ(with_scopes.scope_cache.begin()->first, 2u);
  EXPECT_EQ(with_scopes.scope_cache.rbegin()->first, 9u);
  EXPECT_TRUE(with_scopes.has_app_manifest);
}

// A context built from an empty asset table still carries the full held manifests and grants for
// window "main".
TEST(AccessAuthority, ApplicationContextCarriesTheAuthorityForWindowMain) {
  ApplicationContext context = build_application_context(AssetTable{});
  const AccessAuthority& authority = context.access_authority;
  EXPECT_EQ(authority.manifests, make_manifest_map());
  EXPECT_EQ(authority.allowed_commands, main_authority().allowed_commands);
  EXPECT_EQ(authority.global_scopes, main_authority().global_scopes);
  EXPECT_TRUE(resolve_grants(authority, "plugin:fs|read_dir", "main", "main", local_page));
}

struct AdmissionCase {
  const char* key;
  const char* window;
  const CallerOrigin* origin;
  // The number of entries resolve_grants must return for the case.
  std::size_t entries;  // 0: refused
};

class Admission : public testing::TestWithParam<AdmissionCase> {};

TEST_P(Admission, GrantsAdmitOnlyTheGrantedKeysFromWindowMainAndLocalContent) {
  const AdmissionCase& c = GetParam();
  auto grants = resolve_grants(main_authority(), c.key, c.window, "main", *c.origin);
  if (c.entries == 0) {
    EXPECT_FALSE(grants) << "'" << c.key << "' from " << c.window;
  } else {
    ASSERT_TRUE(grants) << "'" << c.key << "' from " << c.window;
    EXPECT_EQ(grants->size(), c.entries);
  }
}

// Matching is exact and case-sensitive. A trailing space, "Plugin", an empty command after "|",
// window "Main", "main2" or "" are each refused. read_text_file is the one key held under two
// entries.
INSTANTIATE_TEST_SUITE_P(Table, Admission,
                         testing::Values(AdmissionCase{"plugin:fs|read_dir", "main", &local_page, 1},
                                         AdmissionCase{"plugin:fs|read_text_file", "main", &local_page, 2},
                                         AdmissionCase{"plugin:fs|write_text_file", "main", &local_page, 1},
                                         AdmissionCase{"plugin:dialog|open", "main", &local_page, 1},
                                         AdmissionCase{"plugin:dialog|save", "main", &local_page, 1},
                                         AdmissionCase{"plugin:dialog|message", "main", &local_page, 1},
                                         AdmissionCase{"plugin:opener|open_url", "main", &local_page, 1},
                                         AdmissionCase{"plugin:opener|reveal_item_in_dir", "main", &local_page, 1},
                                         AdmissionCase{"plugin:window|is_maximized", "main", &local_page, 1},
                                         // Admitted here; the file-system service itself knows no such command.
                                         AdmissionCase{"plugin:fs|scope-app-index", "main", &local_page, 1},
                                         AdmissionCase{"plugin:fs|scope-app-recursive", "main", &local_page, 1},
                                         AdmissionCase{"plugin:fs|remove", "main", &local_page, 0},
                                         AdmissionCase{"plugin:window|close", "main", &local_page, 0},
                                         AdmissionCase{"plugin:window|set_title", "main", &local_page, 0},
                                         AdmissionCase{"plugin:window|start_dragging", "main", &local_page, 0},
                                         AdmissionCase{"plugin:webview|print", "main", &local_page, 0},
                                         AdmissionCase{"plugin:dialog|confirm", "main", &local_page, 0},
                                         AdmissionCase{"plugin:dialog|ask", "main", &local_page, 0},
                                         AdmissionCase{"plugin:opener|open_path", "main", &local_page, 0},
                                         AdmissionCase{"plugin:fs|read_text_file ", "main", &local_page, 0},
                                         AdmissionCase{"Plugin:fs|read_dir", "main", &local_page, 0},
                                         AdmissionCase{"plugin:fs|", "main", &local_page, 0},
                                         AdmissionCase{"plugin:fs|read_dir", "Main", &local_page, 0},
                                         AdmissionCase{"plugin:fs|read_dir", "main2", &local_page, 0},
                                         AdmissionCase{"plugin:fs|read_dir", "", &local_page, 0},
                                         // Own commands have no key among the grants: a local page passes them on
                                         // the authority's has_app_manifest alone, a remote page is refused.
                                         AdmissionCase{"get_initial_file", "main", &local_page, 0},
                                         AdmissionCase{"greet", "main", &remote_page, 0},
                                         AdmissionCase{"plugin:fs|read_dir", "main", &remote_page, 0}));

// Every held key is admitted for the local caller and refused for the remote one, so no held entry
// names remote content.
TEST(AccessAuthority, RemotePagesAreRefusedEveryGrantedKey) {
  for (const auto& [key, entries] : main_authority().allowed_commands) {
    EXPECT_FALSE(resolve_grants(main_authority(), key, "main", "main", remote_page)) << key;
    EXPECT_TRUE(resolve_grants(main_authority(), key, "main", "main", local_page)) << key;
  }
}

// Entries without webview patterns admit whatever webview label comes with window "main",
// including the empty one.
TEST(AccessAuthority, WebviewLabelDoesNotMatterWithoutWebviewPatterns) {
  for (const char* webview : {"main", "other", ""})
    EXPECT_TRUE(resolve_grants(main_authority(), "plugin:fs|read_dir", "main", webview, local_page));
}

// An entry admits by a matching window or by a matching webview, and the admitting entries keep
// the order they were inserted in.
TEST(AccessAuthority, AdmittingEntriesAreTheMatchingOnesInOrder) {
  ResolvedGrants grants;
  AllowedCommandEntry by_webview;
  by_webview.windows.push_back(glob("nowhere"));
  by_webview.webviews.push_back(glob("editor-*"));
  by_webview.scope_id = 3;
  insert_allowed_command(grants.allowed_commands, "plugin:fs|read_dir",
                         {local_entry("main", 1), local_entry("other", 2), by_webview, local_entry("m*", 4)});
  AccessAuthority authority = new_access_authority({}, std::move(grants));

  auto ids = [&](const char* window, const char* webview) {
    std::vector<std::uint64_t> found;
    if (auto entries = resolve_grants(authority, "plugin:fs|read_dir", window, webview, local_page))
      for (const auto& entry : *entries) found.push_back(*entry.scope_id);
    return found;
  };
  // Trace: ("main","main") matches the entry for "main" (id 1) and the one for "m*" (id 4). Entry
  // 3 fails on both counts, since "nowhere" is not "main" and "editor-*" is not "main".
  // ("other","editor-1") gives 2 through its window and 3 through its webview. ("x","editor-1")
  // gives 3 alone. ("x","y") matches nothing, resolve_grants answers empty, and the list stays
  // empty.
  EXPECT_EQ(ids("main", "main"), (std::vector<std::uint64_t>{1, 4}));
  EXPECT_EQ(ids("other", "editor-1"), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(ids("x", "editor-1"), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(ids("x", "y"), (std::vector<std::uint64_t>{}));
}

TEST(AccessAuthority, DeniedEntryRefusesCallersOfItsOriginOnly) {
  ResolvedGrants grants;
  const char* key = "plugin:fs|read_dir";
  insert_allowed_command(grants.allowed_commands, key, {local_entry("main"), remote_entry("http://127.0.0.1:*/*")});
  // A denial for another window still refuses: the denial looks at the origin alone.
  insert_allowed_command(grants.denied_commands, key, {local_entry("elsewhere")});
  AccessAuthority authority = new_access_authority({}, std::move(grants));

  // The denial names window "elsewhere" but still refuses the local caller in window "main".
  EXPECT_FALSE(resolve_grants(authority, key, "main", "main", local_page));
  // The remote caller is admitted only through the remote entry, so exactly one entry comes back.
  auto remote = resolve_grants(authority, key, "main", "main", remote_page);
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote->size(), 1u);
  EXPECT_TRUE(std::holds_alternative<RemoteContent>(remote->front().content_origin));
  // A remote URL that no remote pattern matches is refused.
  EXPECT_FALSE(resolve_grants(authority, key, "main", "main", CallerOrigin{false, "https://example.org/"}));

  // denied_commands is read afresh on each resolve_grants call, so adding to it after construction
  // takes effect at once.
  insert_allowed_command(authority.denied_commands, key, {remote_entry("http://127.0.0.1:*/*")});
  EXPECT_FALSE(resolve_grants(authority, key, "main", "main", remote_page));
}

// nullopt when the object has no text under "url".
std::optional<std::string> url_of(const ScopeObject& object) {
  const std::string* url = scope_text(object, "url");
  return url ? std::optional<std::string>(*url) : std::nullopt;
}

// Global scopes are converted per service and per target kind, and the results are cached.
TEST(AccessAuthorityScopes, ServicesReceiveTheirGlobalScopesConvertedOnce) {
  AccessAuthority authority = new_access_authority(make_manifest_map(), make_main_window_grants());
  int conversions = 0;
  auto counting = [&](const ScopeObject& object) {
    ++conversions;
    return url_of(object);
  };

  auto opener = get_global_scope<std::string>(authority, "opener", counting);
  EXPECT_EQ(opener.allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny.empty());
  // The opener scope has four allow objects and four conversions. The second call reuses the cache
  // and converts nothing more.
  EXPECT_EQ(conversions, 4);
  auto again = get_global_scope<std::string>(authority, "opener", counting);
  EXPECT_EQ(again.allow, opener.allow);
  EXPECT_EQ(conversions, 4);

  // The same kind for another service is that service's own scope, not the opener's.
  auto fs = get_global_scope<std::string>(authority, "fs", counting);
  EXPECT_TRUE(fs.allow.empty());
  EXPECT_TRUE(fs.deny.empty());
  // An unknown service name yields empty lists, not a failure.
  auto unknown = get_global_scope<std::string>(authority, "clipboard", counting);
  EXPECT_TRUE(unknown.allow.empty());

  // Another kind converts afresh; objects it cannot convert are left out.
  struct Secure {
    std::string url;
  };
  auto secure = get_global_scope<Secure>(authority, "opener", [](const ScopeObject& object) {
    auto url = url_of(object);
    return url && url->starts_with("https") ? std::optional<Secure>(Secure{*url}) : std::nullopt;
  });
  ASSERT_EQ(secure.allow.size(), 1u);
  EXPECT_EQ(secure.allow[0].url, "https://*");
}

TEST(AccessAuthorityScopes, CommandScopesComeFromTheGrantsScopeIds) {
  ResolvedGrants grants;
  grants.command_scopes[7] = GlobalScope{{scope("path", "$HOME/**")}, {scope("path", "$HOME/.ssh")}};
  grants.command_scopes[8] = GlobalScope{{scope("path", "$TEMP")}, {}};
  AccessAuthority authority = new_access_authority({}, std::move(grants));
  int conversions = 0;
  auto to_path = [&](const ScopeObject& object) -> std::optional<std::string> {
    ++conversions;
    return *scope_text(object, "path");
  };

  std::vector<AllowedCommandEntry> attached{local_entry("main", 8), local_entry("main"), local_entry("main", 7)};
  auto lists = get_command_scope<std::string>(authority, std::optional(attached), to_path);
  EXPECT_EQ(lists.allow, (std::vector<std::string>{"$TEMP", "$HOME/**"}));
  EXPECT_EQ(lists.deny, (std::vector<std::string>{"$HOME/.ssh"}));
  // There are three conversions, two allow and one deny. Repeating the call converts nothing more,
  // because the converted scopes are cached.
  EXPECT_EQ(conversions, 3);
  get_command_scope<std::string>(authority, std::optional(attached), to_path);
  EXPECT_EQ(conversions, 3);

  std::vector<AllowedCommandEntry> unscoped{local_entry("main")};
  EXPECT_TRUE(get_command_scope<std::string>(authority, std::optional(unscoped), to_path).allow.empty());
  // No entries at all gives empty lists, the same as entries without a scope id.
  auto none = get_command_scope<std::string>(authority, std::optional<std::vector<AllowedCommandEntry>>(), to_path);
  EXPECT_TRUE(none.allow.empty());
  EXPECT_TRUE(none.deny.empty());

  // The held grants carry no scope id: the file-system service gets nothing from them.
  AccessAuthority held = new_access_authority(make_manifest_map(), make_main_window_grants());
  auto read = resolve_grants(held, "plugin:fs|read_text_file", "main", "main", local_page);
  ASSERT_TRUE(read);
  auto fs = get_command_scope<std::string>(held, read, to_path);
  EXPECT_TRUE(fs.allow.empty());
  EXPECT_TRUE(fs.deny.empty());
}

// The scope cache is filled before the move. The moved authority still holds 107 keys and answers
// the opener's four allow patterns.
TEST(AccessAuthority, IsMovable) {
  AccessAuthority authority = new_access_authority(make_manifest_map(), make_main_window_grants());
  get_global_scope<std::string>(authority, "opener", url_of);
  AccessAuthority moved = std::move(authority);
  EXPECT_EQ(moved.allowed_commands.size(), 107u);
  EXPECT_EQ(get_global_scope<std::string>(moved, "opener", url_of).allow.size(), 4u);
}

}  // namespace
}  // namespace kol
