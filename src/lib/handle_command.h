#pragma once
// The program's own commands, which the page sends under plain names.
#include <string_view>

#include "base/result.h"
#include "framework/command.h"
#include "framework/command_arguments.h"

namespace kol {

// True: "get_initial_file" or "greet" (names compared byte for byte), answered before it
// returns. False: not the program's command; nothing was sent and the request is released.
bool handle_command(CommandRequest request);

}  // namespace kol
