/*
 * Reads a built page folder into memory as PageFile records. read_page_files walks the folder
 * recursively, following symbolic links, and skips directories. It rejects anything that is not a
 * regular file and loads every other file whole through read_whole_file. Each key is the path
 * below the folder with a leading "/", and the result is sorted by key so its order does not
 * depend on the order the directory is listed in.
 */
#include "context/tools/asset_tool/page_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kol::asset_tool {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open '" + file.string() + "': " + std::strerror(errno));
  // Binary mode plus istreambuf_iterator copies every byte unchanged, and an empty file gives an
  // empty vector.
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read '" + file.string() + "'");
  return bytes;
}

std::vector<PageFile> read_page_files(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error))
    throw std::runtime_error("page build folder '" + folder.string() + "' is missing; build the page first");

  std::vector<PageFile> files;
  fs::recursive_directory_iterator it(folder, error);
  // A failed increment sets error and ends the loop, and the check after the loop reports it.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::file_status status = it->status(error);  // follows symbolic links
    if (error) throw std::runtime_error("cannot read '" + it->path().string() + "': " + error.message());
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status))
      throw std::runtime_error("cannot read '" + it->path().string() + "': not a regular file");
    // For folder "dist" and entry "dist/assets/app.js" this gives "assets/app.js", stored as
    // "/assets/app.js".
    const fs::path relative = it->path().lexically_relative(folder);
    files.push_back({"/" + relative.generic_string(), read_whole_file(it->path())});
  }
  if (error) throw std::runtime_error("cannot list page build folder '" + folder.string() + "': " + error.message());

  // Plain std::string comparison orders the keys byte by byte.
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace kol::asset_tool
