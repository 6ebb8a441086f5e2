#pragma once
// The capability grants as the program holds them: which command keys are allowed or denied,
// for which windows, web views and content, and the scope values each service receives.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "context/permissions/glob_pattern.h"
#include "context/permissions/ordered_map.h"
#include "context/permissions/scope_object.h"

namespace kol {

// The program's own pages.
struct LocalContent {
  bool operator==(const LocalContent&) const = default;
};

// Remote pages whose whole URL matches the pattern. The compiled pattern is shared between
// the copies of an entry.
struct RemoteContent {
  std::shared_ptr<const GlobPattern> url_pattern;
  std::string text;

  bool operator==(const RemoteContent& other) const { return text == other.text; }
};

using ContentOrigin = std::variant<LocalContent, RemoteContent>;

// One grant of one command key. Requests carry copies.
struct AllowedCommandEntry {
  std::optional<std::uint64_t> scope_id;  // key of the grant's own values in command_scopes
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  ContentOrigin content_origin;

  bool operator==(const AllowedCommandEntry&) const = default;
};

// Scope values, allow and deny: the shape of a service's global scope and of one command scope.
struct GlobalScope {
  std::vector<ScopeObject> allow;
  std::vector<ScopeObject> deny;

  bool operator==(const GlobalScope&) const = default;
};

// Command key ("plugin:fs|read_dir") to its entries; a list is never empty.
using CommandGrants = OrderedMap<std::vector<AllowedCommandEntry>>;
using CommandScopes = std::map<std::uint64_t, GlobalScope>;
// Service name as it stands in command keys ("fs") to its global scope.
using GlobalScopes = OrderedMap<GlobalScope>;

struct ResolvedGrants {
  CommandGrants allowed_commands;
  CommandGrants denied_commands;
  CommandScopes command_scopes;
  GlobalScopes global_scopes;
  bool has_app_manifest = false;  // the program declares permissions for its own commands

  bool operator==(const ResolvedGrants&) const = default;
};

inline std::optional<std::vector<AllowedCommandEntry>> insert_allowed_command(
    CommandGrants& grants, std::string command_key, std::vector<AllowedCommandEntry> entries) {
  return insert_or_replace(grants, std::move(command_key), std::move(entries));
}

inline std::optional<GlobalScope> insert_global_scope(GlobalScopes& scopes, std::string service, GlobalScope scope) {
  return insert_or_replace(scopes, std::move(service), std::move(scope));
}

}  // namespace kol
