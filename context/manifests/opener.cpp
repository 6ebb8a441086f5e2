/*
 * Builds the opener's manifest by hand because one permission, "allow-default-urls", carries scope
 * values instead of commands; every other permission follows the naming rule.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

constexpr std::string_view commands[] = {"open_path", "open_url", "reveal_item_in_dir"};

// The links the opener may hand to the system; "allow-default-urls" carries them and names no
// command.
constexpr std::string_view default_urls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// "allow-open-path" is not a member, so opening paths is not allowed by default.
constexpr std::string_view default_members[] = {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"};

}  // namespace

PermissionManifest make_opener_manifest() {
  PermissionManifest manifest;
  manifest.default_set = make_permission_set("default", default_members);

  std::vector<ScopeObject> urls;
  urls.reserve(std::size(default_urls));
  // Each URL pattern becomes a scope object with the single member "url" holding the pattern as a
  // JSON string.
  for (std::string_view url : default_urls) {
    ScopeObject object;
    insert_scope_field(object, "url", Json(std::string(url)));
    urls.push_back(std::move(object));
  }
  PermissionEntry default_urls_entry;
  default_urls_entry.identifier = "allow-default-urls";
  default_urls_entry.allow_scope = std::move(urls);
  // No command of the table yields "allow-default-urls", so the command permissions added next
  // cannot replace this entry.
  insert_permission(manifest.permissions, "allow-default-urls", std::move(default_urls_entry));

  add_command_permissions(manifest.permissions, commands);
  return manifest;
}

}  // namespace kol
