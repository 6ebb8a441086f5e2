/*
 * Makes every permission of the file-system manifest from four tables. Each command gets an allow
 * and a deny permission, and the allow one may be widened by also_allows. Each named group allows
 * its list of commands. Each directory word gets three scope permissions whose "path" patterns
 * come from the word's variables. The sets in fs_permission_sets.cpp combine these groups and
 * scopes.
 */
#include <cctype>

#include "context/manifests/fs_directories.h"
#include "context/manifests/fs_manifest_parts.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

struct CommandRow {
  std::string_view command;
  // Further commands that the allowing permission also allows; the denying one keeps to its own.
  std::initializer_list<std::string_view> also_allows = {};
};
// Example: the allowing permission of write_file also allows open and write, while its denying
// permission denies write_file alone.
const CommandRow command_rows[] = {
    {"copy_file"},
    {"create"},
    {"exists"},
    {"fstat"},
    {"ftruncate"},
    {"lstat"},
    {"mkdir"},
    {"open"},
    {"read"},
    {"read_dir"},
    {"read_file"},
    {"read_text_file"},
    {"read_text_file_lines", {"read_text_file_lines_next"}},
    {"read_text_file_lines_next"},
    {"remove"},
    {"rename"},
    {"seek"},
    {"size"},
    {"start_accessing_security_scoped_resource"},
    {"stat"},
    {"stop_accessing_security_scoped_resource"},
    {"truncate"},
    {"unwatch"},
    {"watch"},
    {"write"},
    {"write_file", {"open", "write"}},
    {"write_text_file"},
};

// A named permission that allows the listed commands and denies nothing. An empty list, as for
// "scope" or the two webview-data rows, gives a permission with no commands.
struct GroupRow {
  std::string_view identifier;
  std::initializer_list<std::string_view> allow_commands;
};
// "scope-app-index" and "scope-app-recursive" stand among the commands as names, not as scopes.
const GroupRow group_rows[] = {
    {"create-app-specific-dirs", {"mkdir", "scope-app-index"}},
    {"deny-webview-data-linux", {}},
    {"deny-webview-data-windows", {}},
    {"read-all",
     {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
      "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}},
    {"read-app-specific-dirs-recursive",
     {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
      "scope-app-recursive"}},
    {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
    {"read-files",
     {"read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek",
      "stat", "lstat", "fstat", "exists"}},
    {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
    {"scope", {}},
    {"write-all",
     {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
      "write_text_file"}},
    {"write-files",
     {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file", "write_text_file"}},
};

// "app" stands for the five application directories, in this order; there is no "$APP".
constexpr std::string_view app_variables[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};

// Maps a directory word to its path variables: "appcache" gives {"$APPCACHE"}, "localdata" gives
// {"$LOCALDATA"}, and "app" gives the five listed above.
std::vector<std::string> directory_variables(std::string_view word) {
  if (word == "app") return {std::begin(app_variables), std::end(app_variables)};
  std::string variable = "$";
  // toupper expects unsigned char values, and the cast keeps a byte above 127 from becoming a
  // negative argument.
  for (char c : word) variable.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return {std::move(variable)};
}

// A scope permission: no command, one "path" object per pattern. Each variable stands alone,
// followed, when `suffix` is given, by the variable with the suffix.
void add_scope_permission(OrderedMap<PermissionEntry>& permissions, std::string identifier,
                          const std::vector<std::string>& variables, std::string_view suffix) {
  std::vector<ScopeObject> patterns;
  patterns.reserve(variables.size() * (suffix.empty() ? 1 : 2));
  auto add_pattern = [&](std::string pattern) {
    ScopeObject object;
    insert_scope_field(object, "path", Json(std::move(pattern)));
    patterns.push_back(std::move(object));
  };
  for (const std::string& variable : variables) {
    add_pattern(variable);
    if (!suffix.empty()) add_pattern(variable + std::string(suffix));
  }
  PermissionEntry entry;
  // A copy is taken here because the original identifier is moved into the map key below.
  entry.identifier = identifier;
  entry.allow_scope = std::move(patterns);
  insert_permission(permissions, std::move(identifier), std::move(entry));
}

}  // namespace

OrderedMap<PermissionEntry> make_fs_permissions() {
  OrderedMap<PermissionEntry> permissions;
  for (const CommandRow& row : command_rows) {
    PermissionEntry entry;
    entry.identifier = permission_identifier("allow-", row.command);
    entry.allow_commands.emplace_back(row.command);
    entry.allow_commands.insert(entry.allow_commands.end(), row.also_allows.begin(), row.also_allows.end());
    // The key is copied first because the entry, its identifier included, is moved in the same
    // call.
    std::string key = entry.identifier;
    insert_permission(permissions, std::move(key), std::move(entry));
  }
  // also_allows plays no part in the deny permissions.
  for (const CommandRow& row : command_rows)
    add_permission(permissions, permission_identifier("deny-", row.command), {}, {row.command});
  for (const GroupRow& row : group_rows)
    add_permission(permissions, std::string(row.identifier), row.allow_commands, {});
  for (std::string_view word : fs_directory_words) {
    std::vector<std::string> variables = directory_variables(word);
    std::string stem = "scope-" + std::string(word);
    add_scope_permission(permissions, stem, variables, "/*");
    add_scope_permission(permissions, stem + "-index", variables, "");
    add_scope_permission(permissions, stem + "-recursive", variables, "/**");
  }
  return permissions;
}

}  // namespace kol
