#pragma once
// The app scheme's answers: a request path becomes one file of the embedded table. Pure and
// portable; a request can only ever reach the table, never the file system.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/assets/asset_table.h"

namespace kol {

struct ServedFile {
  std::string key;  // the table key that answered ("/index.html"); empty when none did
  std::vector<std::uint8_t> bytes;
  std::string content_type;

  bool found() const { return !key.empty(); }
};

// Tries the request's path, then path + ".html", path + "/index.html" and finally
// "/index.html". Only a table whose "/index.html" fails to decode finds nothing.
ServedFile serve_app_request(const BoxedAssetTable& assets, std::string_view request_path);

// ".svg" by name; otherwise from the content, and from the extension when the content is
// not recognised or is plain text.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

}  // namespace kol
