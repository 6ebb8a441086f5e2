#include "context/tools/asset_tool/table_source.h"

#include <cstdio>
#include <sstream>

#include "context/tools/generated_source.h"

namespace kol::asset_tool {

namespace {

using tools::cpp_string_literal;

std::string hex64(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llXULL", static_cast<unsigned long long>(value));
  return text;
}

void write_bytes(std::ostringstream& out, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(bytes[i]) << ',';
  }
}

}  // namespace

std::string table_source_text(const TableSource& table) {
  std::ostringstream out;
  out << "// Generated at build time by kol_asset_tool from the page's dist folder. Do not edit.\n"
         "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
         "#include \"context/assets/asset_table.h\"\n\n"
         "namespace kol {\n\nnamespace {\n\n";

  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const auto& stream = table.entries[i].stream;
    out << "// " << table.entries[i].path << ": " << stream.size() << " stored bytes for "
        << table.entries[i].plain_size << "\n"
        << "constexpr std::uint8_t stored_" << i << "[" << (stream.empty() ? 1 : stream.size()) << "] = {";
    write_bytes(out, stream);
    out << "\n};\n\n";
  }

  out << "constexpr AssetEntry asset_entries[] = {\n";
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const auto& entry = table.entries[i];
    out << "    {std::string_view(" << cpp_string_literal(entry.path) << ", " << entry.path.size()
        << "), std::span<const std::uint8_t>(stored_" << i << ", " << entry.stream.size() << "), " << entry.plain_size
        << "u},\n";
  }
  out << "};\n\n";

  out << "constexpr DisplacementPair asset_displacements[] = {\n";
  for (const DisplacementPair& pair : table.displacements) out << "    {" << pair.d1 << "u, " << pair.d2 << "u},\n";
  out << "};\n\n";

  out << "constexpr CspHashSource global_csp_hashes[] = {\n";
  for (const std::string& value : table.global_script_hashes)
    out << "    {CspHashKind::script, std::string_view(" << cpp_string_literal(value) << ", " << value.size()
        << ")},\n";
  out << "};\n\n}  // namespace\n\n";

  out << "AssetTable make_embedded_asset_table() {\n"
         "  return AssetTable{\n"
         "      PerfectHashMap<AssetEntry>{asset_displacements, asset_entries, "
      << hex64(table.hash_key)
      << "},\n"
         "      global_csp_hashes,\n"
         "      PerfectHashMap<HtmlCspEntry>{{}, {}, "
      << hex64(table.html_hash_key)
      << "},\n"
         "  };\n"
         "}\n\n}  // namespace kol\n";
  return out.str();
}

}  // namespace kol::asset_tool
