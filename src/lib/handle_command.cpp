#include "src/lib/handle_command.h"

#include "src/lib/commands/program_commands.h"

namespace kol {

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
