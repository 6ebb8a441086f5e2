#include "src/lib/commands/program_commands.h"
#include "src/lib/handle_command.h"

namespace kol {

void greet(const CommandRequest& request) {
  auto name = read_string_argument("greet", "name", request.request_message);
  if (!name) {
    reply_with_error(request.reply, name.error());
    return;
  }
  reply_with_string(request.reply, "Hello, " + *name + "! This greeting was sent by the native host.");
}

}  // namespace kol
