#pragma once
// Placeholder until the embedded-file table lands; the names below are the contract that
// the context record and the app-scheme serving rely on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kol {

struct AssetTable {};

// The table assembled from the constant data the build generated from ui/dist.
AssetTable make_embedded_asset_table();

// The table in a heap block of its own, reached only through its four operations.
class BoxedAssetTable {
 public:
  explicit BoxedAssetTable(AssetTable table) : table_(std::make_unique<AssetTable>(table)) {}
  void set_up_assets() const {}
  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view) const { return std::nullopt; }

 private:
  std::unique_ptr<AssetTable> table_;
};

}  // namespace kol
