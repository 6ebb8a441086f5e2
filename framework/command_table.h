#pragma once
// A service's commands as a table of name → command, and the one runner that serves them: it
// declines a name the table lacks, hands the command the request's application (or what the
// service makes of it) and the arguments' reader, and sends what the command answers.
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/result.h"
#include "framework/command.h"
#include "framework/command_arguments.h"
#include "framework/plugin.h"

namespace kol {

class Application;

// A command runs against a context: the Application itself, or what a service makes of it
// for the request (the file-system service's scopes). It checks `args.failure()` before it acts.
template <class Context>
struct NamedCommand {
  std::string_view name;
  CommandReply (*run)(Context& context, ArgumentReader& args);
};

template <class Context>
using ContextOf = Result<Context> (*)(Application& app, const CommandRequest& request);

// Names compare byte for byte; null: not in the table.
template <class Context>
auto find_command(std::span<const NamedCommand<Context>> table, std::string_view name) -> decltype(table[0].run) {
  for (const auto& command : table)
    if (command.name == name) return command.run;
  return nullptr;
}

// Sends what `run` answers for the request's application; without an application the call is
// refused with "the command `{}` has no application to run in".
void serve_command(CommandRequest request,
                   const std::function<CommandReply(Application&, const CommandRequest&, ArgumentReader&)>& run);

// The handler's body for a service's table. False: not its command; nothing was sent.
template <class Context>
bool run_command(std::span<const NamedCommand<Context>> table, CommandRequest request,
                 ContextOf<Context> context_of = nullptr) {
  auto run = find_command(table, request.request_message.command);
  if (run == nullptr) return false;
  serve_command(std::move(request), [&](Application& app, const CommandRequest& held, ArgumentReader& args) {
    if constexpr (std::is_same_v<Context, Application>) {
      (void)held;
      return run(app, args);
    } else {
      Result<Context> context = context_of(app, held);
      return context ? run(*context, args) : CommandReply::error(context.error());
    }
  });
  return true;
}

// The service's CommandHandler for a table of static storage.
template <class Context>
CommandHandler command_table_handler(std::span<const NamedCommand<Context>> table,
                                     ContextOf<Context> context_of = nullptr) {
  return [table, context_of](CommandRequest request) { return run_command(table, std::move(request), context_of); };
}

// A service of the name whose commands run against the Application, with its page script.
Plugin service_with_commands(std::string name, std::span<const NamedCommand<Application>> table,
                             std::string page_script);

// A command's answer: JSON null for a plain success, the value, or the error text.
CommandReply answer(const Result<void>& done);
CommandReply answer(const Error& error);
CommandReply answer(Result<Json> value);

}  // namespace kol
