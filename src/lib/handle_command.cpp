#include "src/lib/handle_command.h"

#include "src/lib/commands/program_commands.h"

namespace kol {

namespace {
std::string invalid_args(std::string_view command, std::string_view key, const std::string& cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + cause;
}
}  // namespace

Result<std::string> read_string_argument(std::string_view command, std::string_view key,
                                         const InvokeMessage& request_message) {
  const auto* json = std::get_if<Json>(&request_message.payload);
  if (json == nullptr)
    return make_error(invalid_args(command, key,
                                   "command " + std::string(command) + " expected a value for key " +
                                       std::string(key) + " but the IPC call used a bytes payload"));
  auto found = json->is_object() ? json->find(key) : json->end();
  if (found == json->end())
    return make_error(invalid_args(command, key,
                                   "command " + std::string(command) + " missing required key " + std::string(key)));
  try {
    return found->get<std::string>();
  } catch (const Json::type_error& e) {
    // nlohmann prefixes "[json.exception.type_error.302] "; the cause is what follows.
    std::string what = e.what();
    std::size_t bracket = what.find("] ");
    return make_error(invalid_args(command, key, bracket == std::string::npos ? what : what.substr(bracket + 2)));
  }
}

bool handle_command(CommandRequest request) {
  const std::string& command = request.request_message.command;
  if (command == "get_initial_file") {
    get_initial_file(request);
    return true;
  }
  if (command == "greet") {
    greet(request);
    return true;
  }
  release_command_request(std::move(request));
  return false;
}

}  // namespace kol
