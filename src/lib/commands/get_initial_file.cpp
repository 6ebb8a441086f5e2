#include "framework/application.h"
#include "framework/command_line.h"
#include "framework/text_encoding.h"
#include "src/lib/commands/program_commands.h"

namespace kol {

std::optional<std::string> initial_file_argument(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[1].starts_with("--")) return std::nullopt;
  return arguments[1];
}

CommandReply get_initial_file(FileScope* scope, const std::vector<std::string>& arguments) {
  auto file = initial_file_argument(arguments);
  if (!file) return CommandReply::json(nullptr);
  // The page names files by JSON text: bytes that are no UTF-8 would reach it changed, and the
  // changed path may name another file.
  if (!is_valid_utf8(*file))
    return CommandReply::error("the file named on the command line is not valid UTF-8 and cannot be opened: " +
                               valid_utf8(*file));
  if (scope == nullptr) return CommandReply::error("cannot admit " + *file + ": the file-system service is not set up");
  if (auto admitted = scope->allow_file(*file); !admitted) return CommandReply::error(admitted.error());
  return CommandReply::json(Json(*file));
}

// Whatever the page sends as arguments is ignored.
CommandReply get_initial_file(Application& app, ArgumentReader&) {
  return get_initial_file(app.state<FileScope>(), split_arguments(process_arguments()));
}

}  // namespace kol
