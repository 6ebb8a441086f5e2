#include "context/grants/main_window_grants.h"

#include <initializer_list>
#include <string_view>

#include "framework/fatal_error.h"

namespace kol {

namespace {

constexpr std::string_view window_pattern = "main";

struct GrantedCommands {
  std::string_view service;
  std::initializer_list<std::string_view> commands;  // in byte order
};

// Every key "plugin:" + service + "|" + command; services and commands in byte order, which
// is the order of the keys.
const GrantedCommands granted[] = {
    {"app",
     {"bundle_type", "identifier", "kolframe_version", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
      "scope-app-index", "scope-app-recursive", "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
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
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// Reached through the fs defaults and through "allow-read-text-file": two entries.
constexpr std::string_view service_with_twice_granted = "fs";
constexpr std::string_view twice_granted_command = "read_text_file";

// The opener may hand these links to the system.
constexpr std::string_view opener_urls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

AllowedCommandEntry make_entry() {
  auto pattern = compile_glob(window_pattern);
  if (!pattern) fail_with_error("an operation expected to succeed returned an error", pattern.error());
  AllowedCommandEntry entry;
  entry.windows.push_back(std::move(pattern).value());
  return entry;
}

}  // namespace

ResolvedGrants make_main_window_grants() {
  ResolvedGrants grants;
  for (const GrantedCommands& group : granted) {
    for (std::string_view command : group.commands) {
      std::string key;
      key.reserve(7 + group.service.size() + 1 + command.size());
      key.append("plugin:").append(group.service).append("|").append(command);
      std::size_t count = group.service == service_with_twice_granted && command == twice_granted_command ? 2 : 1;
      std::vector<AllowedCommandEntry> entries;
      entries.reserve(count);
      for (std::size_t i = 0; i < count; ++i) entries.push_back(make_entry());
      insert_allowed_command(grants.allowed_commands, std::move(key), std::move(entries));
    }
  }

  insert_global_scope(grants.global_scopes, "fs", GlobalScope{});
  GlobalScope opener;
  opener.allow.reserve(std::size(opener_urls));
  for (std::string_view url : opener_urls) {
    ScopeObject object;
    insert_scope_field(object, "url", Json(std::string(url)));
    opener.allow.push_back(std::move(object));
  }
  insert_global_scope(grants.global_scopes, "opener", std::move(opener));
  grants.has_app_manifest = false;
  return grants;
}

}  // namespace kol
