#pragma once
// The two commands the program answers itself.
#include <optional>
#include <string>
#include <vector>

#include "framework/command.h"
#include "framework/command_arguments.h"
#include "framework/file_scope.h"

namespace kol {

class Application;

// Reads the process's arguments anew, admits the file named there to the FileScope and
// answers its path, or null.
CommandReply get_initial_file(Application& app, ArgumentReader& args);

// The rule on a given argument list: the second argument unless it begins with "--".
std::optional<std::string> initial_file_argument(const std::vector<std::string>& arguments);

// The command with its inputs handed in: the argument list, bytes as the system gave them,
// and the scope (absent when the file-system service is not set up). A file argument that is
// no valid UTF-8 is refused with an error.
CommandReply get_initial_file(FileScope* scope, const std::vector<std::string>& arguments);

CommandReply greet(Application& app, ArgumentReader& args);

}  // namespace kol
