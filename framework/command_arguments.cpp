#include "framework/command_arguments.h"

#include <glib.h>

namespace kol {

std::string invalid_args(std::string_view command, std::string_view key, const std::string& cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + cause;
}

Result<std::string> read_string_argument(std::string_view command, std::string_view key,
                                         const InvokeMessage& request_message) {
  const auto* json = std::get_if<Json>(&request_message.payload);
  if (json == nullptr)
    return make_error(invalid_args(command, key,
                                   "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                       " but the IPC call used a bytes payload"));
  auto found = json->is_object() ? json->find(key) : json->end();
  if (found == json->end())
    return make_error(
        invalid_args(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
  try {
    return found->get<std::string>();
  } catch (const Json::type_error& e) {
    // nlohmann prefixes "[json.exception.type_error.302] "; the cause is what follows.
    std::string what = e.what();
    std::size_t bracket = what.find("] ");
    return make_error(invalid_args(command, key, bracket == std::string::npos ? what : what.substr(bracket + 2)));
  }
}

Result<std::string> percent_decode(std::string_view text) {
  std::string owned(text);
  gchar* decoded = g_uri_unescape_string(owned.c_str(), nullptr);
  if (decoded == nullptr) return make_error("invalid percent-encoding");
  std::string out(decoded);
  g_free(decoded);
  return out;
}

}  // namespace kol
