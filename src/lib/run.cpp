/*
 * Builds and runs the application. It registers the file-system, dialog and opener plugins and the
 * own-command handler, then builds the context on a separate thread with
 * context_thread_stack_size, waits for it, and runs the application with builder and context. A
 * failed thread start or run goes to fail_with_error. A failed context build prints a line and
 * exits with status 101, the same status start_runtime gives a fatal error.
 */
#include "src/lib/run.h"

#include <cstdio>
#include <cstdlib>

#include "base/fatal_error.h"
#include "context/application_context.h"
#include "framework/application_builder.h"
#include "framework/services/dialog.h"
#include "framework/services/fs.h"
#include "framework/services/opener.h"
#include "src/lib/context_thread.h"
#include "src/lib/handle_command.h"

namespace kol {

namespace {

void print_error_line(const char* text) { std::fprintf(stderr, "%s\n", text); }

[[noreturn]] void exit_process(int status) { std::exit(status); }

}  // namespace

void run() {
  ApplicationBuilder builder = new_application_builder();
  add_plugin(builder, new_file_system_plugin());
  add_plugin(builder, new_dialog_plugin());
  add_plugin(builder, new_opener_plugin());
  // handle_command's boolean is passed back, telling whether the request was one of the program's
  // own commands.
  set_command_handler(builder, [](CommandRequest request) { return handle_command(std::move(request)); });

  ThreadDescription description = set_thread_name(ThreadDescription{}, "gen-app-context");
  description.stack_size = context_thread_stack_size;

  AssetTable table = make_embedded_asset_table();

  auto thread = spawn_thread(description, std::move(table));
  if (!thread) fail_with_error("unable to create thread with 8MiB stack", thread.error());

  // join_thread blocks until the build ends, so nothing runs before the context exists; an empty
  // optional means the build threw and was already reported.
  std::optional<ApplicationContext> context = join_thread(std::move(thread).value());
  if (!context) {
    print_error_line("kolvane: the generated application context failed during its creation");
    exit_process(101);
  }

  // builder and context are both moved in and not used afterwards.
  Result<void> ran = run_application(std::move(builder), std::move(*context));
  if (!ran) fail_with_error("error while running the application", ran.error());
}

}  // namespace kol
