/*
 * Resolves a capability's permission references against the manifest map into CapabilityGrants.
 * Resolver copies the capability's windows. grant_reference splits each "manifest:name" reference
 * at its last colon, and grant looks the name up as the default set, then as a named set, then as
 * a single permission. Sets are expanded member by member and recursively, with expanding_ acting
 * as a stack that catches a set including itself. Single permissions reach apply, which either
 * counts command keys or merges scope values into the service's global scope.
 */
#include "context/tools/grants_tool/resolve_capability.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace kol::grants_tool {

namespace {

// "core:app" is the built-in service "app"; the others are named as their manifests.
std::string service_of(std::string_view manifest_key) {
  constexpr std::string_view core_prefix = "core:";
  // For example, "core:app" gives "app", while "fs" stays "fs".
  if (manifest_key.starts_with(core_prefix)) manifest_key.remove_prefix(core_prefix.size());
  return std::string(manifest_key);
}

// A missing list adds nothing.
void append(std::vector<ScopeObject>& to, const std::optional<std::vector<ScopeObject>>& values) {
  if (values) to.insert(to.end(), values->begin(), values->end());
}

class Resolver {
 public:
  Resolver(const ManifestMap& manifests, const Capability& capability) : manifests_(manifests) {
    grants_.windows = capability.windows;
  }

  // grants_ is moved out, so a Resolver gives its result only once; resolve_capability builds a
  // fresh one for every call.
  CapabilityGrants resolve(const std::vector<std::string>& references) {
    for (const std::string& reference : references) grant_reference(reference);
    return std::move(grants_);
  }

 private:
  void grant_reference(std::string_view reference) {
    // Splitting at the last colon keeps a manifest key that holds a colon whole:
    // "core:app:default" gives "core:app" and "default".
    const auto colon = reference.rfind(':');
    if (colon == std::string_view::npos)
      throw std::runtime_error("\"" + std::string(reference) + "\" names no manifest (\"manifest:name\")");
    grant(reference.substr(0, colon), reference.substr(colon + 1));
  }

  void grant(std::string_view manifest_key, std::string_view name) {
    const auto manifest = manifests_.find(manifest_key);
    if (manifest == manifests_.end())
      throw std::runtime_error("no manifest \"" + std::string(manifest_key) + "\" for \"" + std::string(name) + "\"");
    const PermissionManifest& held = manifest->second;

    const PermissionSet* set = nullptr;
    // "default" maps to the default set only when the manifest has one; otherwise it falls through
    // to a set or permission named "default".
    if (name == "default" && held.default_set) {
      set = &*held.default_set;
    } else if (auto found = held.permission_sets.find(name); found != held.permission_sets.end()) {
      set = &found->second;
    }
    // A set shadows a permission of the same name.
    if (set) return expand(manifest_key, name, *set);

    const auto permission = held.permissions.find(name);
    if (permission == held.permissions.end())
      throw std::runtime_error("manifest \"" + std::string(manifest_key) + "\" has no permission or set \"" +
                               std::string(name) + "\"");
    apply(service_of(manifest_key), permission->second);
  }

  void expand(std::string_view manifest_key, std::string_view name, const PermissionSet& set) {
    std::string label = std::string(manifest_key) + ":" + std::string(name);
    // Only sets on the current expansion chain count as a cycle, so one set reached from two
    // sibling members is expanded twice.
    if (std::find(expanding_.begin(), expanding_.end(), label) != expanding_.end())
      throw std::runtime_error("permission set \"" + label + "\" includes itself");
    expanding_.push_back(std::move(label));
    for (const std::string& member : set.permissions) {
      // A member holding ':' is a full reference resolved from the top; any other member names an
      // entry of the same manifest.
      if (member.find(':') != std::string::npos)
        grant_reference(member);
      else
        grant(manifest_key, member);
    }
    // Popping the label lets later siblings include this set again without a false cycle error.
    expanding_.pop_back();
  }

  void apply(const std::string& service, const PermissionEntry& permission) {
    // operator[] creates the service's scope entry even when the permission carries no scope
    // values at all.
    if (permission.allow_commands.empty() && permission.deny_commands.empty()) {
      GlobalScope& scope = grants_.global_scopes[service];
      append(scope.allow, permission.allow_scope);
      append(scope.deny, permission.deny_scope);
      return;
    }
    // Command rows cannot hold scopes, so a permission that has both commands and scope values is
    // rejected.
    if (permission.allow_scope || permission.deny_scope)
      throw std::runtime_error("permission \"" + permission.identifier + "\" of \"" + service +
                               "\" names commands and carries scope values, which the grant tables cannot hold");
    // For service "fs" and command "read_text_file" the key is "plugin:fs|read_text_file", and
    // every time the permission is reached it adds one to that key's count.
    for (const std::string& command : permission.allow_commands)
      ++grants_.allowed_commands["plugin:" + service + "|" + command];
    for (const std::string& command : permission.deny_commands)
      ++grants_.denied_commands["plugin:" + service + "|" + command];
  }

  // This holds a reference, so the manifest map must outlive the Resolver.
  const ManifestMap& manifests_;
  CapabilityGrants grants_;
  std::vector<std::string> expanding_;  // the sets being expanded, outermost first
};

}  // namespace

CapabilityGrants resolve_capability(const ManifestMap& manifests, const Capability& capability) {
  return Resolver(manifests, capability).resolve(capability.permissions);
}

}  // namespace kol::grants_tool
