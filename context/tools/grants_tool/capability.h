#pragma once
// The program's capability as data: the windows whose pages it admits and the permissions it
// grants them. It admits the program's own pages only.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kol::grants_tool {

struct Capability {
  std::vector<std::string> windows;      // glob patterns of window labels
  std::vector<std::string> permissions;  // "manifest:name", as "core:default" or "fs:allow-read-text-file"
};

// The capability of a JSON object {"windows": [...], "permissions": [...]}, both lists of
// texts, at least one window, every window a valid glob pattern. Throws std::runtime_error
// saying what is wrong.
Capability parse_capability(std::string_view json_text);

// parse_capability of the file's content; the error names the file.
Capability read_capability(const std::filesystem::path& file);

}  // namespace kol::grants_tool
