/*
 * Turns the generated grant tables into ResolvedGrants for the window "main". For each table row,
 * allowed and denied command keys get as many entries as the row counts. Each entry compiles the
 * same window patterns afresh and is marked as local content. Global scopes are built for each
 * listed service by filtering the shared list of scope objects, sorting each into allow or deny
 * and keeping list order.
 */
#include "context/grants/main_window_grants.h"

#include <string>

#include "base/fatal_error.h"
#include "context/grants/grant_tables.h"

namespace kol {

namespace {

// Every entry of the capability: its window patterns, each entry with its own compiled copy,
// no web view pattern, local content.
AllowedCommandEntry make_entry(std::span<const std::string_view> windows) {
  AllowedCommandEntry entry;
  entry.windows.reserve(windows.size());
  for (std::string_view window : windows) {
    auto pattern = compile_glob(window);
    // A pattern that does not compile goes to fail_with_error, rather than leaving an entry with
    // fewer windows.
    if (!pattern) fail_with_error("an operation expected to succeed returned an error", pattern.error());
    entry.windows.push_back(std::move(pattern).value());
  }
  entry.content_origin = LocalContent{};
  return entry;
}

void insert_commands(CommandGrants& grants, std::span<const GrantedCommandRow> rows,
                     std::span<const std::string_view> windows) {
  for (const GrantedCommandRow& row : rows) {
    std::vector<AllowedCommandEntry> entries;
    entries.reserve(row.entries);
    // Example: a row with entries 2 and windows {"main"} yields two separate entries, each with
    // its own compiled "main" pattern.
    for (std::size_t i = 0; i < row.entries; ++i) entries.push_back(make_entry(windows));
    insert_allowed_command(grants, std::string(row.key), std::move(entries));
  }
}

GlobalScope make_global_scope(std::string_view service, std::span<const GlobalScopeObjectRow> objects) {
  GlobalScope scope;
  for (const GlobalScopeObjectRow& row : objects) {
    // The whole object list is scanned once per service, and rows of other services are skipped.
    if (row.service != service) continue;
    ScopeObject object;
    for (const ScopeFieldRow& field : row.fields)
      insert_scope_field(object, std::string(field.name), Json(std::string(field.text)));
    (row.deny ? scope.deny : scope.allow).push_back(std::move(object));
  }
  return scope;
}

}  // namespace

ResolvedGrants make_main_window_grants() {
  const GrantTables tables = main_window_grant_tables();
  ResolvedGrants grants;
  insert_commands(grants.allowed_commands, tables.allowed_commands, tables.windows);
  // Denied commands use the same window patterns as allowed ones.
  insert_commands(grants.denied_commands, tables.denied_commands, tables.windows);
  for (std::string_view service : tables.global_scope_services)
    insert_global_scope(grants.global_scopes, std::string(service),
                        make_global_scope(service, tables.global_scope_objects));
  grants.has_app_manifest = false;  // the program declares no permissions for its own commands
  return grants;
}

}  // namespace kol
