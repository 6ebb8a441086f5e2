/*
 * Builds permission manifests from command tables by one naming rule: each command gets an
 * "allow-" and a "deny-" permission whose identifier is the prefix followed by the command with
 * "_" turned into "-". make_rule_manifest sets the default set, then add_command_permissions
 * inserts every allowing entry and then every denying one through add_permission, which fills only
 * the identifier and the two command lists. The permission map is ordered by key, so the order of
 * insertion does not decide the order of iteration.
 */
#include "context/manifests/naming_rule.h"

#include <algorithm>

namespace kol {

namespace {

std::vector<std::string> texts(std::initializer_list<std::string_view> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier;
  identifier.reserve(prefix.size() + command.size());
  identifier.append(prefix);
  identifier.append(command);
  // Only the part after the prefix is rewritten, so the prefix keeps its own characters; "allow-"
  // with "set_icon" gives "allow-set-icon".
  std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
  return identifier;
}

void add_permission(OrderedMap<PermissionEntry>& permissions, std::string identifier,
                    std::initializer_list<std::string_view> allow_commands,
                    std::initializer_list<std::string_view> deny_commands) {
  PermissionEntry entry;
  // The identifier is copied here before being moved in as the map key, so the entry and its key
  // hold the same text.
  entry.identifier = identifier;
  entry.allow_commands = texts(allow_commands);
  entry.deny_commands = texts(deny_commands);
  // A command listed twice in a table replaces its earlier entry with an equal one, leaving a
  // single entry.
  insert_permission(permissions, std::move(identifier), std::move(entry));
}

void add_command_permissions(OrderedMap<PermissionEntry>& permissions, std::span<const std::string_view> commands) {
  for (std::string_view command : commands)
    add_permission(permissions, permission_identifier("allow-", command), {command}, {});
  for (std::string_view command : commands)
    add_permission(permissions, permission_identifier("deny-", command), {}, {command});
}

PermissionSet make_permission_set(std::string identifier, std::span<const std::string_view> members) {
  // The description is always the empty string.
  return PermissionSet{std::move(identifier), std::string(), std::vector<std::string>(members.begin(), members.end())};
}

PermissionManifest make_rule_manifest(std::span<const std::string_view> commands,
                                      std::span<const std::string_view> default_members) {
  PermissionManifest manifest;
  manifest.default_set = make_permission_set("default", default_members);
  add_command_permissions(manifest.permissions, commands);
  return manifest;
}

}  // namespace kol
