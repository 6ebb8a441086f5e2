/*
 * Declares the web view manifest: eighteen commands under the naming rule, of which the default
 * set allows only four.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

constexpr std::string_view commands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};

// Every other command needs its own "allow-" permission to be granted.
constexpr std::string_view default_members[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

}  // namespace

PermissionManifest make_webview_manifest() { return make_rule_manifest(commands, default_members); }

}  // namespace kol
