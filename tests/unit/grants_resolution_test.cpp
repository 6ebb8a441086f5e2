// The resolved grants the program holds must be exactly what its one capability gives when
// resolved against the manifests. The resolver here is the reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/grants/main_window_grants.h"
#include "context/manifests/manifests.h"

namespace kol {
namespace {

struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<std::string> permissions;  // "manifest:identifier"
};

const Capability main_capability{
    {"main"},
    {},
    true,
    {"core:default", "dialog:default", "opener:default", "fs:default", "fs:allow-read-text-file",
     "fs:allow-write-text-file"},
};

// "core:app" is the built-in service "app"; the others are named as their manifests.
std::string service_of(const std::string& manifest) {
  return manifest.starts_with("core:") ? manifest.substr(5) : manifest;
}

class CapabilityResolver {
 public:
  CapabilityResolver(const ManifestMap& manifests, const Capability& capability)
      : manifests_(manifests), capability_(capability) {}

  ResolvedGrants resolve() {
    for (const std::string& reference : capability_.permissions) grant_reference(reference);
    return std::move(grants_);
  }

 private:
  // "M:S" names S of the manifest M; a manifest key may itself hold a ":".
  void grant_reference(const std::string& reference) {
    auto colon = reference.rfind(':');
    ASSERT_NE(colon, std::string::npos) << reference;
    grant(reference.substr(0, colon), reference.substr(colon + 1));
  }

  void grant(const std::string& manifest_key, const std::string& name) {
    const PermissionManifest& manifest = manifests_.at(manifest_key);
    const PermissionSet* set = nullptr;
    if (name == "default")
      set = &*manifest.default_set;
    else if (auto found = manifest.permission_sets.find(name); found != manifest.permission_sets.end())
      set = &found->second;
    if (set) {
      for (const std::string& member : set->permissions) {
        if (member.find(':') != std::string::npos)
          grant_reference(member);
        else
          grant(manifest_key, member);
      }
      return;
    }
    auto permission = manifest.permissions.find(name);
    ASSERT_NE(permission, manifest.permissions.end()) << manifest_key << ":" << name;
    apply(service_of(manifest_key), permission->second);
  }

  void apply(const std::string& service, const PermissionEntry& entry) {
    if (entry.allow_commands.empty() && entry.deny_commands.empty()) {
      GlobalScope& scope = grants_.global_scopes[service];
      if (entry.allow_scope)
        scope.allow.insert(scope.allow.end(), entry.allow_scope->begin(), entry.allow_scope->end());
      if (entry.deny_scope) scope.deny.insert(scope.deny.end(), entry.deny_scope->begin(), entry.deny_scope->end());
      return;
    }
    ASSERT_FALSE(entry.allow_scope || entry.deny_scope) << entry.identifier;
    for (const std::string& command : entry.allow_commands)
      grants_.allowed_commands["plugin:" + service + "|" + command].push_back(make_entry());
    for (const std::string& command : entry.deny_commands)
      grants_.denied_commands["plugin:" + service + "|" + command].push_back(make_entry());
  }

  AllowedCommandEntry make_entry() const {
    AllowedCommandEntry entry;
    for (const std::string& text : capability_.windows) entry.windows.push_back(compile_glob(text).value());
    for (const std::string& text : capability_.webviews) entry.webviews.push_back(compile_glob(text).value());
    EXPECT_TRUE(capability_.local);
    entry.content_origin = LocalContent{};
    return entry;
  }

  const ManifestMap& manifests_;
  const Capability& capability_;
  ResolvedGrants grants_;
};

std::vector<std::string> keys(const CommandGrants& grants) {
  std::vector<std::string> result;
  for (const auto& [key, entries] : grants) result.push_back(key);
  return result;
}

std::size_t entry_count(const CommandGrants& grants) {
  std::size_t count = 0;
  for (const auto& [key, entries] : grants) count += entries.size();
  return count;
}

TEST(GrantsResolution, HeldGrantsAreWhatTheCapabilityResolvesTo) {
  const ManifestMap manifests = make_manifest_map();
  ResolvedGrants resolved = CapabilityResolver(manifests, main_capability).resolve();
  ResolvedGrants held = make_main_window_grants();

  EXPECT_EQ(keys(held.allowed_commands), keys(resolved.allowed_commands));
  EXPECT_EQ(held.allowed_commands, resolved.allowed_commands);
  EXPECT_EQ(held.denied_commands, resolved.denied_commands);
  EXPECT_EQ(held.command_scopes, resolved.command_scopes);
  EXPECT_EQ(held.global_scopes, resolved.global_scopes);
  EXPECT_EQ(held.has_app_manifest, false);
  EXPECT_EQ(held, resolved);
}

TEST(GrantsResolution, HeldGrantsHaveTheirCountsAndOrder) {
  ResolvedGrants held = make_main_window_grants();
  EXPECT_EQ(held.allowed_commands.size(), 107u);
  EXPECT_EQ(entry_count(held.allowed_commands), 108u);
  EXPECT_EQ(held.allowed_commands.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(held.allowed_commands.rbegin()->first, "plugin:window|title");
  EXPECT_TRUE(held.denied_commands.empty());
  EXPECT_TRUE(held.command_scopes.empty());

  const auto& twice = held.allowed_commands.at("plugin:fs|read_text_file");
  ASSERT_EQ(twice.size(), 2u);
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
  for (const char* key :
       {"plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save", "plugin:fs|scope-app-index",
        "plugin:fs|scope-app-recursive", "plugin:fs|write_text_file", "plugin:app|kolframe_version"})
    EXPECT_EQ(held.allowed_commands.count(key), 1u) << key;
  for (const char* key : {"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:opener|open_path", "plugin:fs|remove",
                          "plugin:window|close"})
    EXPECT_EQ(held.allowed_commands.count(key), 0u) << key;

  ASSERT_EQ(held.global_scopes.size(), 2u);
  EXPECT_EQ(held.global_scopes.begin()->first, "fs");
  EXPECT_EQ(held.global_scopes.at("fs"), GlobalScope{});
  std::vector<std::string> urls;
  for (const ScopeObject& object : held.global_scopes.at("opener").allow) {
    EXPECT_EQ(object.size(), 1u);
    urls.push_back(*scope_text(object, "url"));
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(held.global_scopes.at("opener").deny.empty());
}

}  // namespace
}  // namespace kol
