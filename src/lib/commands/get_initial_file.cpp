#include "framework/application.h"
#include "framework/command_line.h"
#include "src/lib/commands/program_commands.h"

namespace kol {

std::optional<std::string> initial_file_argument(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[1].starts_with("--")) return std::nullopt;
  return arguments[1];
}

void get_initial_file(const ReplyChannel& reply, FileScope* scope, const std::vector<std::string>& arguments) {
  auto file = initial_file_argument(arguments);
  // The page names files by JSON text: bytes that are no UTF-8 would reach it changed, and the
  // changed path may name another file.
  if (file && !is_valid_utf8(*file)) {
    reply_with_error(
        reply, "the file named on the command line is not valid UTF-8 and cannot be opened: " + valid_utf8(*file));
    return;
  }
  if (file) {
    if (scope == nullptr) {
      reply_with_error(reply, "cannot admit " + *file + ": the file-system service is not set up");
      return;
    }
    if (auto admitted = scope->allow_file(*file); !admitted) {
      reply_with_error(reply, admitted.error());
      return;
    }
  }
  reply_with_optional_string(reply, file);
}

void get_initial_file(const CommandRequest& request) {
  Application* app = request.request_message.webview.app;
  FileScope* scope = app != nullptr ? app->state<FileScope>() : nullptr;
  get_initial_file(request.reply, scope, split_arguments(process_arguments()));
}

}  // namespace kol
