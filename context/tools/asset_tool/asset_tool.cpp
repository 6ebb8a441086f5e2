// Build-time generator of the embedded-file table:
//   kol_asset_tool <page dist folder> <document-start script> <output .cpp>
// Compresses every file of the folder with Brotli, lays the paths out in a perfect-hash map
// and writes the result as C++ source. Any failure stops the build with a message.
#include <brotli/encode.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/tools/asset_tool/page_files.h"
#include "context/tools/asset_tool/perfect_hash_builder.h"
#include "context/tools/asset_tool/script_hash.h"
#include "context/tools/asset_tool/table_source.h"
#include "context/tools/generated_source.h"

namespace {

namespace fs = std::filesystem;
using namespace kol::asset_tool;

// Never read at run time: the per-page hash map is empty.
constexpr std::uint64_t html_hash_key = 0xE207DE9EB6020399ULL;

std::vector<std::uint8_t> brotli_compress(const PageFile& file) {
  const std::size_t bound = BrotliEncoderMaxCompressedSize(file.bytes.size());
  if (bound == 0) throw std::runtime_error("'" + file.path + "' is too large to compress");
  std::vector<std::uint8_t> stream(bound);
  std::size_t size = stream.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, file.bytes.size(),
                             file.bytes.data(), &size, stream.data()))
    throw std::runtime_error("Brotli compression of '" + file.path + "' failed");
  stream.resize(size);
  return stream;
}

void generate(const fs::path& dist, const fs::path& script, const fs::path& output) {
  std::vector<PageFile> files = read_page_files(dist);
  if (files.empty()) throw std::runtime_error("page build folder '" + dist.string() + "' is empty");
  bool has_index = false;
  for (const PageFile& file : files) has_index = has_index || file.path == "/index.html";
  if (!has_index) throw std::runtime_error("page build folder '" + dist.string() + "' has no index.html");

  std::vector<std::string> paths;
  for (const PageFile& file : files) paths.push_back(file.path);
  const kol::PerfectHashLayout layout = kol::build_perfect_hash(paths);

  TableSource table;
  table.hash_key = layout.hash_key;
  table.displacements = layout.displacements;
  for (std::size_t index : layout.slot_order)
    table.entries.push_back({files[index].path, brotli_compress(files[index]), files[index].bytes.size()});
  table.global_script_hashes.push_back(sha256_hash_source(read_whole_file(script)));
  table.html_hash_key = html_hash_key;

  kol::tools::write_generated_file(output, table_source_text(table));
}

}  // namespace

int main(int argc, char** argv) {
  return kol::tools::run_generator(argc, argv, "<page dist folder> <document-start script> <output.cpp>",
                                   [](auto operands) { generate(operands[0], operands[1], operands[2]); });
}
