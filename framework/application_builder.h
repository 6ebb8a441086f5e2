#pragma once
#include <string>
#include <vector>

#include "base/result.h"
#include "framework/page_script.h"
#include "framework/plugin.h"

namespace kol {

struct ApplicationContext;

struct ApplicationBuilder {
  std::string invoke_key;                  // 20 characters of Z85 over 16 random bytes
  std::vector<PageScript> bridge_scripts;  // document-start scripts built around the key
  std::vector<Plugin> plugins;             // in order of registration
  CommandHandler command_handler;          // the program's own commands
};

ApplicationBuilder new_application_builder();
// Removes every service of the same name (keeping the others' order), then appends.
void add_plugin(ApplicationBuilder& builder, Plugin service);
void remove_plugins_named(ApplicationBuilder& builder, const std::string& name);
void set_command_handler(ApplicationBuilder& builder, CommandHandler handler);

// Builds the application and runs the event loop; returns only when it cannot be built.
// Each platform backend provides it (framework/gtk here).
// Fatal errors inside the running application leave it as FatalError.
Result<void> run_application(ApplicationBuilder builder, ApplicationContext context);

}  // namespace kol
