/*
 * Builds the access authority from manifests and resolved grants, and decides per command key
 * which grant entries admit a call. Denied entries are checked first and, when their origin
 * matches, refuse the call whatever the allowed entries say; the allowed entries are then filtered
 * by content origin and by window or web view label patterns.
 */
#include "context/permissions/access_authority.h"

#include <algorithm>

namespace kol {

namespace {

// Local content admits only local callers; remote content admits only remote callers whose URL
// matches its compiled pattern, and a remote entry without one admits nobody.
bool origin_admits(const ContentOrigin& origin, const CallerOrigin& caller) {
  if (std::holds_alternative<LocalContent>(origin)) return caller.local;
  const auto& remote = std::get<RemoteContent>(origin);
  return !caller.local && remote.url_pattern && remote.url_pattern->matches(caller.url);
}

// An empty pattern list matches no label.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const GlobPattern& pattern) { return pattern.matches(label); });
}

}  // namespace

AccessAuthority new_access_authority(ManifestMap manifests, ResolvedGrants grants) {
  AccessAuthority authority;
  // The caches are made before the grants are moved out below; get_command_scope skips any scope
  // id without a cache here, so each command scope needs one.
  for (const auto& [id, scope] : grants.command_scopes) authority.scope_cache.emplace(id, ScopeCache{});
  authority.manifests = std::move(manifests);
  authority.allowed_commands = std::move(grants.allowed_commands);
  authority.denied_commands = std::move(grants.denied_commands);
  authority.command_scopes = std::move(grants.command_scopes);
  authority.global_scopes = std::move(grants.global_scopes);
  authority.has_app_manifest = grants.has_app_manifest;
  return authority;
}

std::optional<std::vector<AllowedCommandEntry>> resolve_grants(const AccessAuthority& authority,
                                                               std::string_view command_key,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallerOrigin& origin) {
  // Denial looks only at the origin, not at the labels, so a matching denied entry refuses the
  // call in every window and web view.
  if (auto denied = authority.denied_commands.find(command_key); denied != authority.denied_commands.end()) {
    for (const AllowedCommandEntry& entry : denied->second)
      if (origin_admits(entry.content_origin, origin)) return std::nullopt;
  }

  auto allowed = authority.allowed_commands.find(command_key);
  if (allowed == authority.allowed_commands.end()) return std::nullopt;

  std::vector<AllowedCommandEntry> admitting;
  for (const AllowedCommandEntry& entry : allowed->second) {
    if (!origin_admits(entry.content_origin, origin)) continue;
    // Either list suffices; an entry whose two pattern lists are both empty never admits.
    if (any_matches(entry.webviews, webview_label) || any_matches(entry.windows, window_label))
      admitting.push_back(entry);
  }
  // No admitting entry yields none rather than an empty list.
  if (admitting.empty()) return std::nullopt;
  return admitting;
}

}  // namespace kol
