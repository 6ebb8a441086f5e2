#include "context/tools/grants_tool/grant_tables_source.h"

#include <sstream>
#include <stdexcept>

#include "context/tools/generated_source.h"

namespace kol::grants_tool {

namespace {

using tools::cpp_string_literal;

std::string text_literal(std::string_view text) { return cpp_string_literal(text) + "sv"; }

// Writes `constexpr type name[] = {rows};` and gives the name back, or "{}" for no rows:
// C++ has no empty arrays.
template <class Rows, class WriteRow>
std::string write_array(std::ostringstream& out, std::string_view type, std::string_view name, const Rows& rows,
                        WriteRow write_row) {
  if (rows.empty()) return "{}";
  out << "constexpr " << type << " " << name << "[] = {\n";
  for (const auto& row : rows) {
    out << "    ";
    write_row(row);
    out << ",\n";
  }
  out << "};\n\n";
  return std::string(name);
}

std::string write_commands(std::ostringstream& out, std::string_view name, const OrderedMap<std::size_t>& commands) {
  return write_array(out, "GrantedCommandRow", name, commands, [&](const auto& command) {
    out << "{" << text_literal(command.first) << ", " << command.second << "}";
  });
}

struct ObjectRow {
  std::string service;
  bool deny;
  std::string fields;  // the name of its field array, or "{}"
};

void write_scope_objects(std::ostringstream& out, const std::string& service, bool deny,
                         const std::vector<ScopeObject>& objects, std::vector<ObjectRow>& rows) {
  for (const ScopeObject& object : objects) {
    const std::string name = "scope_fields_" + std::to_string(rows.size());
    rows.push_back({service, deny, write_array(out, "ScopeFieldRow", name, object, [&](const auto& field) {
                      if (!field.second.is_string())
                        throw std::runtime_error("scope value " + field.second.dump() + " of \"" + service +
                                                 "\" is not a text, which the grant tables cannot hold");
                      out << "{" << text_literal(field.first) << ", "
                          << text_literal(field.second.template get_ref<const std::string&>()) << "}";
                    })});
  }
}

}  // namespace

std::string grant_tables_source_text(const CapabilityGrants& grants) {
  std::ostringstream out;
  out << "// Generated at build time by kol_grants_tool from the capability and the manifests. Do not edit.\n"
         "#include <string_view>\n\n"
         "#include \"context/grants/grant_tables.h\"\n\n"
         "namespace kol {\n\nnamespace {\n\nusing namespace std::string_view_literals;\n\n";

  const std::string windows = write_array(out, "std::string_view", "windows", grants.windows,
                                          [&](const std::string& window) { out << text_literal(window); });
  const std::string allowed = write_commands(out, "allowed_commands", grants.allowed_commands);
  const std::string denied = write_commands(out, "denied_commands", grants.denied_commands);

  std::vector<std::string> services;
  std::vector<ObjectRow> objects;
  for (const auto& [service, scope] : grants.global_scopes) {
    services.push_back(service);
    write_scope_objects(out, service, false, scope.allow, objects);
    write_scope_objects(out, service, true, scope.deny, objects);
  }
  const std::string service_array = write_array(out, "std::string_view", "global_scope_services", services,
                                                [&](const std::string& service) { out << text_literal(service); });
  const std::string object_array =
      write_array(out, "GlobalScopeObjectRow", "global_scope_objects", objects, [&](const ObjectRow& row) {
        out << "{" << text_literal(row.service) << ", " << (row.deny ? "true" : "false") << ", " << row.fields << "}";
      });

  out << "}  // namespace\n\n"
         "GrantTables main_window_grant_tables() {\n"
         "  return GrantTables{"
      << windows << ", " << allowed << ", " << denied << ", " << service_array << ", " << object_array
      << "};\n"
         "}\n\n}  // namespace kol\n";
  return out.str();
}

}  // namespace kol::grants_tool
