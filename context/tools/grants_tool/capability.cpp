/*
 * Parses a capability JSON document. parse_capability accepts only an object whose members are
 * "windows" and "permissions", both required and both read as lists of strings through texts. It
 * needs at least one window and checks every window with compile_glob. read_capability loads a
 * file and prefixes the file's path to any std::runtime_error raised during parsing.
 */
#include "context/tools/grants_tool/capability.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "context/permissions/glob_pattern.h"

namespace kol::grants_tool {

namespace {

using Json = nlohmann::json;

// Throws if the member is missing, is not an array, or holds any non-string item, quoting that
// item's JSON.
std::vector<std::string> texts(const Json& object, const char* member) {
  auto found = object.find(member);
  if (found == object.end()) throw std::runtime_error(std::string("the capability has no \"") + member + "\"");
  if (!found->is_array()) throw std::runtime_error(std::string("\"") + member + "\" is not a list");
  std::vector<std::string> result;
  for (const Json& item : *found) {
    if (!item.is_string()) throw std::runtime_error(std::string("\"") + member + "\" holds " + item.dump());
    result.push_back(item.get<std::string>());
  }
  return result;
}

}  // namespace

Capability parse_capability(std::string_view json_text) {
  // With no callback and exceptions turned off, malformed text yields a discarded value instead of
  // throwing.
  const Json object = Json::parse(json_text, nullptr, false);
  if (object.is_discarded()) throw std::runtime_error("the capability is not JSON");
  if (!object.is_object()) throw std::runtime_error("the capability is not a JSON object");
  // Unknown members are rejected before either list is read.
  for (const auto& [member, value] : object.items()) {
    if (member != "windows" && member != "permissions")
      throw std::runtime_error("the capability has an unknown member \"" + member + "\"");
  }
  // "windows" is read first, so its errors are reported before those of "permissions".
  Capability capability{texts(object, "windows"), texts(object, "permissions")};
  if (capability.windows.empty()) throw std::runtime_error("the capability names no window");
  for (const std::string& window : capability.windows) {
    // The compiled pattern is used only to validate the window and is then dropped.
    auto pattern = compile_glob(window);
    if (!pattern) throw std::runtime_error("window pattern \"" + window + "\": " + pattern.error());
  }
  return capability;
}

Capability read_capability(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read '" + file.string() + "'");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  try {
    return parse_capability(text);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(file.string() + ": " + error.what());
  }
}

}  // namespace kol::grants_tool
