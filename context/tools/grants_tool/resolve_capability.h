#pragma once
// Resolves the capability against the permission manifests into the grants the program holds.
#include <cstddef>
#include <string>
#include <vector>

#include "context/permissions/ordered_map.h"
#include "context/permissions/permission_manifest.h"
#include "context/permissions/resolved_grants.h"
#include "context/tools/grants_tool/capability.h"

namespace kol::grants_tool {

// Every entry of one capability is the same (its windows, no web view, local content, no
// scope id), so a command key is held with the number of its entries.
struct CapabilityGrants {
  std::vector<std::string> windows;
  OrderedMap<std::size_t> allowed_commands;  // command key → entries
  OrderedMap<std::size_t> denied_commands;
  GlobalScopes global_scopes;

  bool operator==(const CapabilityGrants&) const = default;
};

// The rules:
// - "M:S" names the permission or set S of the manifest M (split at the last ":", since a
//   manifest key may hold one); "M:default" is M's default set.
// - A set stands for its members, in order; a member without ":" is of the same manifest.
// - A permission that allows or denies commands adds one entry to each key "plugin:" + service
//   + "|" + command, the service being M without a leading "core:"; reached twice, twice.
// - A permission that names no command adds its scope values to its service's global scope,
//   which it makes even when it adds nothing.
// Throws std::runtime_error for an unknown manifest, permission or set, a set that includes
// itself, and a permission that names commands and also carries scope values (the tables
// hold no command scopes).
CapabilityGrants resolve_capability(const ManifestMap& manifests, const Capability& capability);

}  // namespace kol::grants_tool
