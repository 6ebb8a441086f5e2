/*
 * Implements the non-template parts of the command-table runner: serve_command refuses a request
 * without an application, builds the ArgumentReader and sends whatever the command returns, and
 * the answer overloads turn results into replies.
 */
#include "framework/command_table.h"

#include "framework/application.h"

namespace kol {

void serve_command(CommandRequest request,
                   const std::function<CommandReply(Application&, const CommandRequest&, ArgumentReader&)>& run) {
  Application* app = request.request_message.webview.app;
  if (app == nullptr) {
    reply_with_error(request.reply,
                     "the command `" + request.request_message.command + "` has no application to run in");
    return;
  }
  ArgumentReader args(request.request_message);
  // If the command already settled the channel itself, send returns false and this reply is
  // dropped.
  request.reply.send(run(*app, request, args));
}

Plugin service_with_commands(std::string name, std::span<const NamedCommand<Application>> table,
                             std::string page_script) {
  Plugin service;
  service.name = std::move(name);
  service.command_handler = command_table_handler(table);
  service.page_script = std::move(page_script);
  return service;
}

CommandReply answer(const Result<void>& done) {
  return done ? CommandReply::json(nullptr) : CommandReply::error(done.error());
}

CommandReply answer(const Error& error) { return CommandReply::error(error.message); }

CommandReply answer(Result<Json> value) {
  return value ? CommandReply::json(std::move(value).value()) : CommandReply::error(value.error());
}

}  // namespace kol
