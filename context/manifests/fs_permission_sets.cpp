/*
 * Makes the file-system manifest's permission sets and assembles the whole manifest. Each of the
 * 25 directory words gets six sets. Each set combines one command group from fs_permissions.cpp
 * with one scope permission for that directory. A fixed "deny-default" set is added after them.
 */
#include "context/manifests/fs_directories.h"
#include "context/manifests/fs_manifest_parts.h"
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

// Each directory set pairs a command group with one scope permission of the same word.
struct SetForm {
  std::string_view form;
  std::string_view group;
  std::string_view scope_suffix;
};
constexpr SetForm set_forms[] = {
    {"meta", "read-meta", "-index"}, {"meta-recursive", "read-meta", "-recursive"},
    {"read", "read-all", ""},        {"read-recursive", "read-all", "-recursive"},
    {"write", "write-all", ""},      {"write-recursive", "write-all", "-recursive"},
};

constexpr std::string_view deny_default_members[] = {"deny-webview-data-linux", "deny-webview-data-windows"};

constexpr std::string_view default_members[] = {"create-app-specific-dirs", "read-app-specific-dirs-recursive",
                                                "deny-default"};

}  // namespace

OrderedMap<PermissionSet> make_fs_permission_sets() {
  OrderedMap<PermissionSet> sets;
  for (std::string_view word : fs_directory_words) {
    for (const SetForm& form : set_forms) {
      std::string identifier = "allow-" + std::string(word) + "-" + std::string(form.form);
      // The set copies identifier inside the braces before identifier is moved in as the key.
      // Example: word "appdata" with form "meta" gives "allow-appdata-meta", holding "read-meta"
      // and "scope-appdata-index".
      PermissionSet set{identifier,
                        std::string(),
                        {std::string(form.group), "scope-" + std::string(word) + std::string(form.scope_suffix)}};
      insert_permission_set(sets, std::move(identifier), std::move(set));
    }
  }
  insert_permission_set(sets, "deny-default", make_permission_set("deny-default", deny_default_members));
  return sets;
}

PermissionManifest make_fs_manifest() {
  PermissionManifest manifest;
  // The default set names two group permissions from fs_permissions.cpp and the "deny-default" set
  // built above.
  manifest.default_set = make_permission_set("default", default_members);
  manifest.permissions = make_fs_permissions();
  manifest.permission_sets = make_fs_permission_sets();
  return manifest;
}

}  // namespace kol
