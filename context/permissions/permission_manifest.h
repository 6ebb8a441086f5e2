#pragma once
// The catalogue of one service's permissions: the permissions under which its commands can be
// allowed or denied, its named bundles of them and the bundle its defaults stand for.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "context/permissions/ordered_map.h"
#include "context/permissions/scope_object.h"

namespace kol {

// "linux" is a macro under GNU dialects, hence the longer name.
enum class TargetPlatform { windows, macos, desktop_linux, android, ios };

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::string> description;
  std::optional<std::vector<ScopeObject>> allow_scope;
  std::optional<std::vector<ScopeObject>> deny_scope;
  std::optional<std::vector<TargetPlatform>> platforms;
  std::optional<std::uint64_t> version;  // never 0 when present

  bool operator==(const PermissionEntry&) const = default;
};

// A member without ":" names a permission or set of the same manifest; "M:S" names the set S
// of the manifest M.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;

  bool operator==(const PermissionSet&) const = default;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;  // held only here, never in permission_sets
  OrderedMap<PermissionEntry> permissions;
  OrderedMap<PermissionSet> permission_sets;
  std::optional<Json> global_scope_schema;

  bool operator==(const PermissionManifest&) const = default;
};

// Service name ("core:window", "fs", ...) to its manifest.
using ManifestMap = OrderedMap<PermissionManifest>;

inline std::optional<PermissionManifest> insert_manifest(ManifestMap& map, std::string name,
                                                         PermissionManifest manifest) {
  return insert_or_replace(map, std::move(name), std::move(manifest));
}

inline std::optional<PermissionEntry> insert_permission(OrderedMap<PermissionEntry>& map, std::string identifier,
                                                        PermissionEntry entry) {
  return insert_or_replace(map, std::move(identifier), std::move(entry));
}

inline std::optional<PermissionSet> insert_permission_set(OrderedMap<PermissionSet>& map, std::string identifier,
                                                          PermissionSet set) {
  return insert_or_replace(map, std::move(identifier), std::move(set));
}

}  // namespace kol
