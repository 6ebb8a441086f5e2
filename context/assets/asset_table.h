#pragma once
// The web files embedded in the executable: Brotli streams in a perfect-hash map keyed by
// "/"-prefixed path, with the content-security hash sources beside them. Everything the table
// refers to is constant data generated at build time; nothing is copied.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/assets/perfect_hash.h"

namespace kol {

enum class CspHashKind : std::uint8_t { script = 0, style = 1 };

struct CspHashSource {
  CspHashKind kind = CspHashKind::script;
  std::string_view value;  // "'sha256-" + 44 Base64 characters + "'"

  bool operator==(const CspHashSource&) const = default;
};

struct AssetEntry {
  std::string_view path;               // "/index.html"; compared byte for byte
  std::span<const std::uint8_t> data;  // the stored Brotli stream
  // The file's size, known when the table was built: decoding then needs one allocation of
  // the final size instead of growing from the stored length. 0: not known.
  std::size_t plain_size = 0;
};

struct HtmlCspEntry {
  std::string_view path;
  std::span<const CspHashSource> sources;
};

struct AssetTable {
  PerfectHashMap<AssetEntry> assets;
  std::span<const CspHashSource> global_csp_hashes;
  PerfectHashMap<HtmlCspEntry> html_csp_hashes;
};

// The table assembled from the constant data the build generated from the page's dist folder.
AssetTable make_embedded_asset_table();

// The file's plain bytes in a new buffer, decoded on every call; absent when the path is not
// stored or its stream does not decode.
std::optional<std::vector<std::uint8_t>> get_asset(const AssetTable& table, std::string_view path);

// Every entry, in slot order, with its stored (compressed) bytes.
std::span<const AssetEntry> list_assets(const AssetTable& table);

// The global hash sources in order, then those stored for this HTML page.
std::vector<CspHashSource> csp_hashes_for(const AssetTable& table, std::string_view html_path);

// The table in a heap block of its own, reached only through its four operations. Read-only:
// any number of threads may use it at once.
class BoxedAssetTable {
 public:
  explicit BoxedAssetTable(AssetTable table) : table_(std::make_unique<const AssetTable>(std::move(table))) {}

  // Called once by the host after it has created its windows; the table needs nothing then.
  void set_up_assets() const {}
  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const {
    return kol::get_asset(*table_, path);
  }
  std::span<const AssetEntry> list_assets() const { return kol::list_assets(*table_); }
  std::vector<CspHashSource> csp_hashes_for(std::string_view html_path) const {
    return kol::csp_hashes_for(*table_, html_path);
  }

 private:
  std::unique_ptr<const AssetTable> table_;
};

}  // namespace kol
