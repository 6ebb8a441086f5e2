#pragma once
// The files of the built page folder, as the table stores them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kol::asset_tool {

struct PageFile {
  std::string path;                 // "/" + the path below the folder, "/" as separator
  std::vector<std::uint8_t> bytes;  // the file's content
};

// Every regular file below the folder, sorted by path. Throws std::runtime_error when the
// folder is missing or a file cannot be read.
std::vector<PageFile> read_page_files(const std::filesystem::path& folder);

// The whole file; throws std::runtime_error naming the file when it cannot be read.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& file);

}  // namespace kol::asset_tool
