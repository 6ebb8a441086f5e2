#pragma once
// Writes the embedded-file table as C++ source: constant arrays and make_embedded_asset_table().
#include <cstdint>
#include <string>
#include <vector>

#include "context/assets/perfect_hash.h"

namespace kol::asset_tool {

struct StoredFile {
  std::string path;
  std::vector<std::uint8_t> stream;  // the Brotli stream
  std::size_t plain_size = 0;
};

struct TableSource {
  std::uint64_t hash_key = 0;
  std::vector<DisplacementPair> displacements;
  std::vector<StoredFile> entries;  // in slot order
  std::vector<std::string> global_script_hashes;
  std::uint64_t html_hash_key = 0;  // of the empty per-page hash map
};

std::string table_source_text(const TableSource& table);

}  // namespace kol::asset_tool
