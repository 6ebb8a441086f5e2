/*
 * Answers the program's own commands through a fixed name table. A name not in the table releases
 * the request unanswered and returns false.
 */
#include "src/lib/handle_command.h"

#include "framework/command_table.h"
#include "src/lib/commands/program_commands.h"

namespace kol {

namespace {

constexpr NamedCommand<Application> commands[] = {
    {"get_initial_file", get_initial_file},
    {"greet", greet},
};

}  // namespace

bool handle_command(CommandRequest request) {
  if (find_command<Application>(commands, request.request_message.command) == nullptr) {
    release_command_request(std::move(request));
    return false;
  }
  return run_command<Application>(commands, std::move(request));
}

}  // namespace kol
