/*
 * Declares the tray manifest: twelve commands under the naming rule, with a default set that
 * allows all twelve.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

constexpr std::string_view commands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};

// Each member must equal the rule's output for its command: "set_show_menu_on_left_click" gives
// "allow-set-show-menu-on-left-click".
constexpr std::string_view default_members[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
};

}  // namespace

PermissionManifest make_tray_manifest() { return make_rule_manifest(commands, default_members); }

}  // namespace kol
