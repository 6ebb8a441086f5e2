#pragma once
// How the manifests are made from their data tables: for a command C, "allow-" and "deny-"
// followed by C with "-" for "_" allow or deny exactly C.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "context/permissions/permission_manifest.h"

namespace kol {

// "allow-" + "remove_at" gives "allow-remove-at".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// A permission with no optional member, inserted under its identifier.
void add_permission(OrderedMap<PermissionEntry>& permissions, std::string identifier,
                    std::initializer_list<std::string_view> allow_commands,
                    std::initializer_list<std::string_view> deny_commands);

// The allowing permission of every command, then the denying one of every command.
void add_command_permissions(OrderedMap<PermissionEntry>& permissions, std::span<const std::string_view> commands);

// A set with the empty description and its members in the order given.
PermissionSet make_permission_set(std::string identifier, std::span<const std::string_view> members);

// A manifest that follows the naming rule throughout: two permissions per command, no
// permission set, the default set as given.
PermissionManifest make_rule_manifest(std::span<const std::string_view> commands,
                                      std::span<const std::string_view> default_members);

}  // namespace kol
