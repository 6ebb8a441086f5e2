#pragma once
// The two commands the program answers itself.
#include <optional>
#include <string>
#include <vector>

#include "framework/command.h"
#include "framework/file_scope.h"

namespace kol {

// Reads the process's arguments anew, admits the file named there to the FileScope and
// answers its path, or null.
void get_initial_file(const CommandRequest& request);

// The rule on a given argument list: the second argument unless it begins with "--".
std::optional<std::string> initial_file_argument(const std::vector<std::string>& arguments);

// The command with its inputs handed in: the argument list, bytes as the system gave them,
// and the scope (absent when the file-system service is not set up). A file argument that is
// no valid UTF-8 is refused with an error.
void get_initial_file(const ReplyChannel& reply, FileScope* scope, const std::vector<std::string>& arguments);

void greet(const CommandRequest& request);

}  // namespace kol
