#pragma once
// One registered service: its name, the handler of its commands (run on the worker pool),
// a setup step run once before the loop starts, a document-start page script and hooks.
#include <functional>
#include <string>
#include <vector>

#include "framework/command.h"

namespace kol {

class Application;

struct ServiceHooks {
  // Paths dropped on a window, on the main thread.
  std::function<void(Application&, const std::vector<std::string>& paths)> on_drop;
};

struct Plugin {
  std::string name;
  // Receives requests whose command text is the service's own command name ("read_dir").
  CommandHandler command_handler;
  std::function<void(Application&)> setup;
  std::string page_script;
  ServiceHooks hooks;
};

}  // namespace kol
