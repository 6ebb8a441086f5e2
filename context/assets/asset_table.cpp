/*
 * Implements the table's operations: get_asset looks a path up in the perfect-hash map and decodes
 * its stream with the stored plain size as starting capacity, and csp_hashes_for joins the global
 * and per-page hash sources.
 */
#include "context/assets/asset_table.h"

#include "context/assets/brotli_stream.h"

namespace kol {

std::optional<std::vector<std::uint8_t>> get_asset(const AssetTable& table, std::string_view path) {
  const AssetEntry* entry = find_asset_entry(table.assets, path);
  if (!entry) return std::nullopt;
  return decode_brotli_stream(entry->data, entry->plain_size);
}

std::span<const AssetEntry> list_assets(const AssetTable& table) { return table.assets.entries; }

std::vector<CspHashSource> csp_hashes_for(const AssetTable& table, std::string_view html_path) {
  std::vector<CspHashSource> sources(table.global_csp_hashes.begin(), table.global_csp_hashes.end());
  // A page absent from the map still gets the global sources.
  if (const HtmlCspEntry* page = find_asset_entry(table.html_csp_hashes, html_path))
    sources.insert(sources.end(), page->sources.begin(), page->sources.end());
  return sources;
}

}  // namespace kol
