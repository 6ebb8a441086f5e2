/*
 * Lists the commands of the "core:app" service and its default set, and hands both to
 * make_rule_manifest.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

// In byte order. "kolframe_version" reports the version of the framework itself.
constexpr std::string_view commands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "kolframe_version",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "supports_multiple_windows",
    "version",
};

// Eight of the fifteen commands are in the default set. It leaves out hiding and showing the app,
// the default icon, both data-store commands, the theme and dock visibility.
constexpr std::string_view default_members[] = {
    "allow-version",          "allow-name",
    "allow-kolframe-version", "allow-identifier",
    "allow-bundle-type",      "allow-register-listener",
    "allow-remove-listener",  "allow-supports-multiple-windows",
};

}  // namespace

PermissionManifest make_app_manifest() { return make_rule_manifest(commands, default_members); }

}  // namespace kol
