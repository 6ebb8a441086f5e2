/*
 * A sample command that greets the name it is given.
 */
#include "src/lib/commands/program_commands.h"

namespace kol {

// A missing or non-text "name" gives an error reply instead of a greeting.
CommandReply greet(Application&, ArgumentReader& args) {
  std::string name = args.text("name");
  if (args.failure()) return CommandReply::error(args.failure()->message);
  return CommandReply::json(Json("Hello, " + name + "! This greeting was sent by the native host."));
}

}  // namespace kol
