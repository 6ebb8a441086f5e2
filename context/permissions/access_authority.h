#pragma once
// What the host consults for every command a page sends: the permission manifests and the
// resolved grants, and the scope values each admitted command works with. The host keeps the
// authority under a lock of its own; every function here expects the caller to hold it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "context/permissions/permission_manifest.h"
#include "context/permissions/resolved_grants.h"

namespace kol {

// Where the calling page came from: the program's own content, or a remote page and its URL.
struct CallerOrigin {
  bool local = true;
  std::string url;
};

// Converted scope values of one kind of scope entry, per kind (keyed by the entry type).
using ScopeCache = std::map<std::type_index, std::shared_ptr<const void>>;

struct AccessAuthority {
  ManifestMap manifests;
  CommandGrants allowed_commands;
  CommandGrants denied_commands;
  CommandScopes command_scopes;
  GlobalScopes global_scopes;
  std::map<std::uint64_t, ScopeCache> scope_cache;  // one cache per key of command_scopes
  // Per kind, then per service: two services that use the same entry type each get their own.
  std::map<std::type_index, OrderedMap<std::shared_ptr<const void>>> global_scope_cache;
  bool has_app_manifest = false;
};

// Takes both over whole; one empty cache for each command scope.
AccessAuthority new_access_authority(ManifestMap manifests, ResolvedGrants grants);

// The entries that admit the call, copied out, or none. A denied entry whose content origin
// matches the caller refuses the key outright. Otherwise an allowed entry admits when its
// content origin matches the caller and one of its web view patterns matches the web view's
// label or one of its window patterns matches the window's label.
std::optional<std::vector<AllowedCommandEntry>> resolve_grants(const AccessAuthority& authority,
                                                               std::string_view command_key,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallerOrigin& origin);

// A service's scope values converted into its own kind of entry.
template <class Entry>
struct ScopeLists {
  std::vector<Entry> allow;
  std::vector<Entry> deny;
};

// Turns one scope object into the service's entry; none leaves the object out of its list.
template <class Entry>
using ScopeConverter = std::function<std::optional<Entry>(const ScopeObject&)>;

namespace detail {

template <class Entry>
std::shared_ptr<const void> convert_scope(const GlobalScope& scope, const ScopeConverter<Entry>& convert) {
  auto lists = std::make_shared<ScopeLists<Entry>>();
  for (const ScopeObject& object : scope.allow)
    if (auto entry = convert(object)) lists->allow.push_back(std::move(*entry));
  for (const ScopeObject& object : scope.deny)
    if (auto entry = convert(object)) lists->deny.push_back(std::move(*entry));
  return lists;
}

template <class Entry>
const ScopeLists<Entry>& cached_lists(const std::shared_ptr<const void>& cached) {
  return *static_cast<const ScopeLists<Entry>*>(cached.get());
}

}  // namespace detail

// The global scope of the service (as named in command keys: "fs", "opener"), converted with
// `convert`; empty lists when the service has none. The first call for a service and entry
// type converts and caches; later calls return the cached lists without converting again.
// Example: get_global_scope<UrlPattern>(authority, "opener", to_url_pattern).
template <class Entry>
ScopeLists<Entry> get_global_scope(AccessAuthority& authority, std::string_view service,
                                   std::type_identity_t<ScopeConverter<Entry>> convert) {
  auto& per_service = authority.global_scope_cache[std::type_index(typeid(Entry))];
  auto cached = per_service.find(service);
  if (cached == per_service.end()) {
    static const GlobalScope none;
    auto stored = authority.global_scopes.find(service);
    const GlobalScope& scope = stored == authority.global_scopes.end() ? none : stored->second;
    cached = per_service.emplace(std::string(service), detail::convert_scope(scope, convert)).first;
  }
  return detail::cached_lists<Entry>(cached->second);
}

// The command scopes of the grants attached to a request, converted with `convert` and
// joined in grant order. Grants without a scope id add nothing, so a request without grants
// gets two empty lists. Conversions are cached per scope id and entry type.
template <class Entry>
ScopeLists<Entry> get_command_scope(AccessAuthority& authority, std::span<const AllowedCommandEntry> grants,
                                    std::type_identity_t<ScopeConverter<Entry>> convert) {
  ScopeLists<Entry> joined;
  for (const AllowedCommandEntry& grant : grants) {
    if (!grant.scope_id) continue;
    auto stored = authority.command_scopes.find(*grant.scope_id);
    auto cache = authority.scope_cache.find(*grant.scope_id);
    if (stored == authority.command_scopes.end() || cache == authority.scope_cache.end()) continue;
    auto& slot = cache->second[std::type_index(typeid(Entry))];
    if (!slot) slot = detail::convert_scope(stored->second, convert);
    const auto& lists = detail::cached_lists<Entry>(slot);
    joined.allow.insert(joined.allow.end(), lists.allow.begin(), lists.allow.end());
    joined.deny.insert(joined.deny.end(), lists.deny.begin(), lists.deny.end());
  }
  return joined;
}

template <class Entry>
ScopeLists<Entry> get_command_scope(AccessAuthority& authority,
                                    const std::optional<std::vector<AllowedCommandEntry>>& grants,
                                    std::type_identity_t<ScopeConverter<Entry>> convert) {
  if (!grants) return {};
  return get_command_scope<Entry>(authority, std::span<const AllowedCommandEntry>(*grants), std::move(convert));
}

}  // namespace kol
