/*
 * Makes the "core:menu" manifest by passing its command list and default set to
 * make_rule_manifest.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

// The list is in byte order, so "set_as_window_menu" sorts before "set_as_windows_menu_for_nsapp".
constexpr std::string_view commands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};

// The default set names an allow permission for each of the 22 commands, in its own order rather
// than byte order.
constexpr std::string_view default_members[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

}  // namespace

PermissionManifest make_menu_manifest() { return make_rule_manifest(commands, default_members); }

}  // namespace kol
