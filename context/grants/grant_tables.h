#pragma once
// The program's capability grants as constant tables. kol_grants_tool generates them at build
// time from context/grants/main_capability.json and the manifests.
#include <cstddef>
#include <span>
#include <string_view>

namespace kol {

// A command key and the number of grants of the capability that reach it, one entry each.
struct GrantedCommandRow {
  std::string_view key;
  std::size_t entries;
};

// One member of a scope object, its value a JSON string.
struct ScopeFieldRow {
  std::string_view name;
  std::string_view text;
};

// One scope object of a service's global scope.
struct GlobalScopeObjectRow {
  std::string_view service;
  bool deny;  // in the deny list, else in the allow list
  std::span<const ScopeFieldRow> fields;
};

struct GrantTables {
  std::span<const std::string_view> windows;                   // glob patterns of the window labels
  std::span<const GrantedCommandRow> allowed_commands;         // in the byte order of the keys
  std::span<const GrantedCommandRow> denied_commands;          // in the byte order of the keys
  std::span<const std::string_view> global_scope_services;     // each service with a global scope, in byte order
  std::span<const GlobalScopeObjectRow> global_scope_objects;  // in list order
};

GrantTables main_window_grant_tables();

}  // namespace kol
