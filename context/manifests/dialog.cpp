/*
 * Builds the dialog manifest by hand because three permission names share one command. It makes an
 * allow and a deny permission for each of the five names, plus a default set.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

// "ask" and "confirm" are message boxes too: their permissions name the command "message".
struct DialogPermission {
  std::string_view name;
  std::string_view command;
};
// Denying "ask" or "confirm" denies the command "message" itself, which plain message boxes use as
// well.
constexpr DialogPermission dialog_permissions[] = {
    {"ask", "message"}, {"confirm", "message"}, {"message", "message"}, {"open", "open"}, {"save", "save"},
};

// Ask and confirm remain reachable through allow-message, which grants the same command.
constexpr std::string_view default_members[] = {"allow-message", "allow-save", "allow-open"};

}  // namespace

PermissionManifest make_dialog_manifest() {
  PermissionManifest manifest;
  manifest.default_set = make_permission_set("default", default_members);
  for (const auto& [name, command] : dialog_permissions)
    add_permission(manifest.permissions, permission_identifier("allow-", name), {command}, {});
  for (const auto& [name, command] : dialog_permissions)
    add_permission(manifest.permissions, permission_identifier("deny-", name), {}, {command});
  return manifest;
}

}  // namespace kol
